// The MQTT bridge's parts that need no broker: the outgoing queue between
// the holder's thread and the network thread, and the options of
// torvan60ctl serve --mqtt, read alone and through the tool.
#include "MqttRig.h"
#include "mqtt/HaDiscovery.h"
#include "mqtt/MqttConfig.h"
#include "mqtt/MqttOutbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

MqttMessage message(const QByteArray &topic, const QByteArray &payload, int qos = 1)
{
    MqttMessage m;
    m.topic = topic;
    m.payload = payload;
    m.qos = qos;
    return m;
}

QList<QByteArray> drain(MqttOutbox &box, bool qos1Room = true)
{
    QList<QByteArray> taken;
    MqttMessage m;
    while (box.take(m, qos1Room))
        taken << m.topic + '=' + m.payload;
    return taken;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content, mode_t mode)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

class TestMqttParts : public QObject
{
    Q_OBJECT

private slots:
    void outboxReplacesStateAndKeepsEvents();
    void outboxIsBounded();
    void outboxHandsRetainedAgainPerConnection();
    void outboxSessionBeginsWithItsOwnMessages();
    void urls_data();
    void urls();
    void values_data();
    void values();
    void credentialsFile_data();
    void credentialsFile();
    void credentialsNotTheUsersFile_data();
    void credentialsNotTheUsersFile();
    void serveUsageErrors_data();
    void serveUsageErrors();
    void serialsAsTopicLevels_data();
    void serialsAsTopicLevels();
};

void TestMqttParts::outboxReplacesStateAndKeepsEvents()
{
    MqttOutbox box;
    QVERIFY(!box.putState(message("s", "1", 0)));
    QVERIFY(box.putKept(message("e", "a")));
    QVERIFY(box.putState(message("s", "2", 0)));
    QVERIFY(box.putKept(message("e", "b")));
    QCOMPARE(box.takeReplaced(), 1);
    // Without room for QoS 1, the events wait and the state goes.
    QCOMPARE(drain(box, false), QList<QByteArray>{"s=2"});
    QCOMPARE(drain(box), (QList<QByteArray>{"e=a", "e=b"}));
}

void TestMqttParts::outboxIsBounded()
{
    MqttOutbox box;
    for (int i = 0; i < MqttOutbox::MaxKept; ++i)
        QVERIFY(box.putKept(message("e", QByteArray::number(i))));
    QVERIFY(!box.putKept(message("e", "late")));
    QVERIFY(!box.putKept(message("e", "later")));
    QCOMPARE(box.takeDropped(), 2);
    QCOMPARE(box.takeDropped(), 0);
    const QList<QByteArray> taken = drain(box);
    QCOMPARE(taken.size(), MqttOutbox::MaxKept);
    QCOMPARE(taken.first(), QByteArray("e=0"));
    QCOMPARE(taken.last(), QByteArray("e=") + QByteArray::number(MqttOutbox::MaxKept - 1));

    // Bytes count too: a few large replies fill it before the count does.
    const QByteArray large(MqttOutbox::MaxKeptBytes / 4, 'x');
    int taken4 = 0;
    while (box.putKept(message("r", large)))
        ++taken4;
    QCOMPARE(taken4, 3);
    QCOMPARE(box.keptCount(), 3);
}

void TestMqttParts::outboxHandsRetainedAgainPerConnection()
{
    MqttOutbox box;
    box.putRetained(message("online", "true"));
    box.putRetained(message("identity", "A"));
    box.putRetained(message("identity", "B")); // replaces A
    box.putKept(message("event", "x"));
    QCOMPARE(drain(box), (QList<QByteArray>{"online=true", "identity=B", "event=x"}));
    QCOMPARE(drain(box), QList<QByteArray>());
    box.retainAgain();
    QCOMPARE(drain(box), (QList<QByteArray>{"online=true", "identity=B"}));
}

void TestMqttParts::outboxSessionBeginsWithItsOwnMessages()
{
    MqttOutbox box;
    box.putKept(message("data", "old"));
    // A new connection: what was made for the old one waits, the state
    // still goes.
    box.hold();
    box.putState(message("s", "1", 0));
    box.putKept(message("data", "late"));
    QCOMPARE(drain(box), QList<QByteArray>{"s=1"});
    QVERIFY(!box.pending());
    // The session begins with its births; nothing of the old one follows.
    box.startSession({message("birth", "n"), message("birth", "d")});
    QVERIFY(box.pending());
    box.putKept(message("data", "new"));
    QCOMPARE(drain(box), (QList<QByteArray>{"birth=n", "birth=d", "data=new"}));
    QVERIFY(!box.pending());
}

void TestMqttParts::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::newRow("mqtt, default port") << "mqtt://broker.lab"
                                        << "broker.lab" << 1883 << false;
    QTest::newRow("mqtt with port") << "mqtt://127.0.0.1:18830"
                                    << "127.0.0.1" << 18830 << false;
    QTest::newRow("mqtts, default port") << "mqtts://broker.lab"
                                         << "broker.lab" << 8883 << true;
    QTest::newRow("IPv6") << "mqtt://[::1]:1884"
                          << "::1" << 1884 << false;
    QTest::newRow("trailing slash") << "mqtt://broker.lab/"
                                    << "broker.lab" << 1883 << false;
    QTest::newRow("other scheme") << "http://broker.lab" << QString() << 0 << false;
    QTest::newRow("no scheme") << "broker.lab:1883" << QString() << 0 << false;
    QTest::newRow("no host") << "mqtt://:1883" << QString() << 0 << false;
    QTest::newRow("port 0") << "mqtt://broker.lab:0" << QString() << 0 << false;
    QTest::newRow("port too large") << "mqtt://broker.lab:65536" << QString() << 0 << false;
    QTest::newRow("empty port") << "mqtt://broker.lab:" << QString() << 0 << false;
    QTest::newRow("a path") << "mqtt://broker.lab/topic" << QString() << 0 << false;
    QTest::newRow("credentials") << "mqtt://lab:secret@broker.lab" << QString() << 0 << false;
}

void TestMqttParts::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    MqttConfig config;
    const QString error = MqttOptions::parseUrl(url, config);
    if (host.isEmpty()) {
        QVERIFY2(!error.isEmpty(), qPrintable(config.host));
        QVERIFY2(error.contains(QLatin1String("--mqtt")), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(config.host, host);
    QCOMPARE(config.port, port);
    QCOMPARE(config.tls, tls);
}

void TestMqttParts::values_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::newRow("rate 10") << "rate"
                             << "10" << true;
    QTest::newRow("rate 0.5") << "rate"
                              << "0.5" << true;
    QTest::newRow("rate 0") << "rate"
                            << "0" << false;
    QTest::newRow("rate 1000") << "rate"
                               << "1000" << false;
    QTest::newRow("rate text") << "rate"
                               << "fast" << false;
    QTest::newRow("rate nan") << "rate"
                              << "nan" << false;
    QTest::newRow("allow two") << "allow"
                               << "stop,move" << true;
    QTest::newRow("allow unknown") << "allow"
                                   << "stop,fly" << false;
    QTest::newRow("allow firmware update") << "allow"
                                           << "stop,firmware.update" << false;
    QTest::newRow("prefix levels") << "prefix"
                                   << "lab/line2" << true;
    QTest::newRow("prefix wildcard") << "prefix"
                                     << "lab/#" << false;
    QTest::newRow("prefix plus") << "prefix"
                                 << "lab/+/x" << false;
    QTest::newRow("prefix empty level") << "prefix"
                                        << "lab//x" << false;
    QTest::newRow("prefix system") << "prefix"
                                   << "$SYS" << false;
    QTest::newRow("prefix outside ASCII") << "prefix" << QStringLiteral("Prüfstand/ライン2") << true;
    QTest::newRow("prefix beyond 16 bits") << "prefix" << QStringLiteral("lab\U0001F527") << true;
    QTest::newRow("prefix control character") << "prefix" << QStringLiteral("lab\x01") << false;
    QTest::newRow("prefix line break") << "prefix" << QStringLiteral("lab/\nline") << false;
    QTest::newRow("prefix C1 control") << "prefix" << QStringLiteral("lab\u0085") << false;
    QTest::newRow("prefix U+FFFF") << "prefix" << QStringLiteral("lab\uFFFF") << false;
    QTest::newRow("prefix U+FDD0") << "prefix" << QStringLiteral("lab\uFDD0") << false;
    QTest::newRow("prefix U+1FFFE") << "prefix" << QStringLiteral("lab\U0001FFFE") << false;
    QTest::newRow("prefix half a surrogate pair") << "prefix" << QString(QChar(0xd800)) << false;
    QTest::newRow("prefix leading slash") << "prefix"
                                          << "/lab" << false;
    QTest::newRow("discovery levels") << "discovery"
                                      << "lab/ha" << true;
    QTest::newRow("discovery wildcard") << "discovery"
                                        << "ha/#" << false;
    QTest::newRow("sparkplug group only") << "sparkplug"
                                          << "lab" << true;
    QTest::newRow("sparkplug group and edge") << "sparkplug"
                                              << "lab/bench1" << true;
    QTest::newRow("sparkplug three levels") << "sparkplug"
                                            << "lab/bench1/x" << false;
    QTest::newRow("sparkplug empty group") << "sparkplug"
                                           << "/bench1" << false;
    QTest::newRow("sparkplug empty edge") << "sparkplug"
                                          << "lab/" << false;
    QTest::newRow("sparkplug wildcard") << "sparkplug"
                                        << "lab/+" << false;
    QTest::newRow("sparkplug control character") << "sparkplug"
                                                 << "lab/a\nb" << false;
    QTest::newRow("discovery U+FFFF") << "discovery" << QStringLiteral("ha\uFFFF") << false;
    QTest::newRow("sparkplug C1 control") << "sparkplug" << QStringLiteral("lab/a\u0085b") << false;
}

void TestMqttParts::values()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    MqttConfig config;
    QString error;
    if (option == QLatin1String("rate"))
        error = MqttOptions::parseRate(value, config);
    else if (option == QLatin1String("allow"))
        error = MqttOptions::parseAllowList(value, config);
    else if (option == QLatin1String("prefix"))
        error = MqttOptions::parsePrefix(value, config);
    else if (option == QLatin1String("discovery"))
        error = MqttOptions::parseDiscoveryPrefix(value, config);
    else
        error = MqttOptions::parseSparkplug(value, config, QStringLiteral("host7"));
    QCOMPARE(error.isEmpty(), ok);
    const QString name = option == QLatin1String("sparkplug") ? QStringLiteral("--sparkplug") : "--mqtt-" + option;
    if (!ok)
        QVERIFY2(error.contains(name), qPrintable(error));
    else if (option == QLatin1String("allow"))
        QCOMPARE(config.allowed, (QSet<QString>{"stop", "move"}));
    else if (option == QLatin1String("discovery"))
        QCOMPARE(config.discoveryPrefix, value);
    else if (option == QLatin1String("sparkplug"))
        QCOMPARE(config.sparkplugGroup + '/' + config.sparkplugEdge,
                 value.contains('/') ? value : value + QStringLiteral("/host7"));
}

void TestMqttParts::credentialsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("user"); // empty: refused, the error naming what
    QTest::addColumn<QString>("password");
    QTest::newRow("owner only") << QByteArray("user=lab\npassword=s3cret = x \n") << 0600 << "lab"
                                << "s3cret = x ";
    QTest::newRow("comments, CRLF") << QByteArray("# lab broker\r\n\r\nuser = lab\r\npassword=pw\r\n") << 0400 << "lab"
                                    << "pw";
    QTest::newRow("no password") << QByteArray("user=lab\n") << 0600 << "lab"
                                 << "";
    QTest::newRow("readable by group") << QByteArray("user=lab\npassword=pw\n") << 0640 << ""
                                       << "readable by others";
    QTest::newRow("readable by all") << QByteArray("user=lab\npassword=pw\n") << 0644 << ""
                                     << "chmod 600";
    QTest::newRow("no user") << QByteArray("password=pw\n") << 0600 << ""
                             << "no user=NAME";
    QTest::newRow("two bare lines") << QByteArray("lab\npw\n") << 0600 << ""
                                    << "line 1";
    QTest::newRow("too large") << QByteArray(8000, '#') << 0600 << ""
                               << "too large";
}

void TestMqttParts::credentialsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("credentials"), content, mode_t(mode));
    MqttConfig config;
    const QString error = MqttOptions::readCredentials(path, config);
    if (user.isEmpty()) {
        QVERIFY2(error.contains(password), qPrintable(error));
        QVERIFY(config.user.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(config.user, user);
    QCOMPARE(config.password, password);
}

// Only a plain file of the user serve runs as is taken, also as root,
// who could read any.
void TestMqttParts::credentialsNotTheUsersFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("error");
    QTest::newRow("a folder") << "folder"
                              << "is a folder";
    QTest::newRow("another user's") << "foreign"
                                    << "belongs to user id 65534";
}

void TestMqttParts::credentialsNotTheUsersFile()
{
    QFETCH(QString, what);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QString path = dir.path();
    if (what == QLatin1String("foreign")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        path = writeFile(dir, QStringLiteral("credentials"), "user=lab\npassword=pw\n", 0600);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    MqttConfig config;
    const QString message = MqttOptions::readCredentials(path, config);
    QVERIFY2(message.contains(error), qPrintable(message));
    QVERIFY(config.user.isEmpty());
}

void TestMqttParts::serveUsageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad URL") << QStringList{"--mqtt", "tcp://broker"} << "--mqtt takes mqtt://HOST";
    QTest::newRow("option without --mqtt") << QStringList{"--mqtt-rate", "5"} << "--mqtt-rate needs --mqtt URL";
    QTest::newRow("rate out of range") << QStringList{"--mqtt", "mqtt://b", "--mqtt-rate", "0"} << "--mqtt-rate";
    QTest::newRow("firmware update") << QStringList{"--mqtt", "mqtt://b", "--mqtt-allow", "firmware.update"}
                                     << "firmware.update is never allowed";
    QTest::newRow("cafile without TLS") << QStringList{"--mqtt", "mqtt://b", "--mqtt-cafile", TORVAN60CTL}
                                        << "mqtts:// only";
    QTest::newRow("no credentials file") << QStringList{"--mqtt", "mqtt://b", "--mqtt-credentials", "/nonexistent"}
                                         << "no such file";
    QTest::newRow("readable credentials")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-credentials", "@open"} << "readable by others";
    QTest::newRow("prefix like a negative number")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-prefix", "-4"} << "--mqtt-prefix needs a value";
    QTest::newRow("prefix with a control character")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-prefix", QStringLiteral("lab\x07")} << "U+0007";
    QTest::newRow("missing value") << QStringList{"--mqtt"} << "--mqtt needs";
    QTest::newRow("sparkplug without --mqtt") << QStringList{"--sparkplug", "lab"} << "--sparkplug needs --mqtt URL";
    QTest::newRow("discovery without --mqtt") << QStringList{"--mqtt-discovery"} << "--mqtt-discovery needs --mqtt URL";
    QTest::newRow("sparkplug three levels")
        << QStringList{"--mqtt", "mqtt://b", "--sparkplug", "lab/a/b"} << "--sparkplug takes GROUP";
    QTest::newRow("discovery prefix with =")
        << QStringList{"--mqtt", "mqtt://b", "--mqtt-discovery=ha/+"} << "--mqtt-discovery takes";
    QTest::newRow("discovery prefix as a word")
        << QStringList{"--mqtt-discovery", "ha/#", "--mqtt", "mqtt://b"} << "--mqtt-discovery takes";
}

void TestMqttParts::serveUsageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    args.replaceInStrings(QStringLiteral("@open"),
                          writeFile(dir, QStringLiteral("open"), "user=lab\npassword=pw\n", 0644));
    QProcess tool;
    tool.start(QStringLiteral(TORVAN60CTL), QStringList{"--simulate", "serve"} + args);
    QVERIFY(tool.waitForFinished(MqttRig::DeadlineMs));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitCode(), 2);
    QVERIFY2(err.contains(message), qPrintable(err));
}

// The board names itself: a serial with a separator or a wildcard must not
// split its topics or make them wildcards, in the bridge's topics and in
// the discovery configs that point at them.
void TestMqttParts::serialsAsTopicLevels_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("level");
    QTest::newRow("plain") << "SIM60-000001"
                           << "SIM60-000001";
    QTest::newRow("a separator") << "A/B"
                                 << "A_B";
    QTest::newRow("wildcards") << "+x#"
                               << "_x_";
    QTest::newRow("the broker's own") << "$SYS"
                                      << "_SYS";
    QTest::newRow("a dollar inside") << "a$b"
                                     << "a$b";
    QTest::newRow("control characters") << QStringLiteral("a\nb\u0085c") << "a_b_c";
    QTest::newRow("empty") << QString() << "_";
}

void TestMqttParts::serialsAsTopicLevels()
{
    QFETCH(QString, serial);
    QFETCH(QString, level);
    QCOMPARE(MqttTopics::level(serial), level);

    HaDiscovery::Device device;
    device.serial = serial;
    const QString base = QStringLiteral("lab/") + level + QLatin1Char('/');
    const auto configs =
        HaDiscovery::configs(QStringLiteral("homeassistant"), QStringLiteral("lab"), device, {QStringLiteral("stop")});
    QVERIFY(!configs.empty());
    for (const HaDiscovery::Config &config : configs) {
        const QJsonObject json = QJsonDocument::fromJson(config.payload).object();
        for (const QString &key : json.keys())
            if (key.endsWith(QLatin1String("_topic")))
                QVERIFY2(json.value(key).toString().startsWith(base), qPrintable(json.value(key).toString()));
        QCOMPARE(json.value("device").toObject().value("serial_number").toString(), serial);
    }
}

QTEST_GUILESS_MAIN(TestMqttParts)
#include "tst_mqttparts.moc"
