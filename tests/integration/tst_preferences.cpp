// JsonPreferences on real files in the private XDG_CONFIG_HOME.

#include "platform/linux/JsonPreferences.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Resolves the path anew on each call. GenericConfigLocation follows XDG_CONFIG_HOME on Linux, so
// the tests and the code under test meet in the same private directory.
QString preferencesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quorvane/Quorvane.json");
}

// The kind a caller tells values apart by: 2, "2" and 2.5 are three different things.
QString kind(const QVariant &value)
{
    // Int and LongLong count as one kind, because 1 goes in as Int and 1 << 40 as LongLong, and
    // the width that comes back is of no interest. An invalid QVariant has UnknownType, which is
    // how an absent value shows. Other types give their own name, so a failed comparison prints
    // what was really read.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("integer");
    case QMetaType::Double:
        return QStringLiteral("fraction");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::QDateTime:
        return QStringLiteral("date");
    case QMetaType::UnknownType:
        return QStringLiteral("nothing");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

// The milliseconds are not zero on purpose: a store that cut the time to whole seconds would read
// back 53.000 and fail the comparison.
const QDateTime lastCheck(QDate(2025, 3, 14), QTime(9, 26, 53, 589), Qt::UTC);

} // namespace

class PreferencesTest final : public QObject
{
    Q_OBJECT

    // QSettings keeps the values it last read or wrote and reads the file again only once its
    // size or time changed; a new time makes the next instance read what is on disk.
    void markFileChanged()
    {
        QFile file(preferencesFile());
        // ReadWrite opens the file without emptying it, and setFileTime needs an open file. A
        // failing QVERIFY here leaves only this helper, not the test that called it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(++m_changes), QFileDevice::FileModificationTime));
    }

    // Not reset by init(), so each call stamps a time further ahead than the one before: now + 1
    // s, then now + 2 s. Rows that write files of equal size in quick succession still get
    // different times.
    int m_changes = 0;

private Q_SLOTS:
    void init() { QFile::remove(preferencesFile()); }

    // Zero, false and the empty text are here because a check for emptiness could take them for a
    // missing value. 1 << 40 is 1,099,511,627,776 and doesn't fit 32 bits; the cast to qint64 has
    // to come before the shift.
    void valueKeepsItsKindAcrossInstances_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expectedKind");
        QTest::newRow("integer") << QVariant(1) << "integer";
        QTest::newRow("zero") << QVariant(0) << "integer";
        QTest::newRow("negative integer") << QVariant(-1) << "integer";
        QTest::newRow("64-bit integer") << QVariant(qint64(1) << 40) << "integer";
        QTest::newRow("text of a number") << QVariant(QStringLiteral("2")) << "text";
        QTest::newRow("version text") << QVariant(QStringLiteral("1.4.0")) << "text";
        QTest::newRow("empty text") << QVariant(QString()) << "text";
        QTest::newRow("true") << QVariant(true) << "boolean";
        QTest::newRow("false") << QVariant(false) << "boolean";
        QTest::newRow("fraction") << QVariant(2.5) << "fraction";
        QTest::newRow("date with milliseconds") << QVariant(lastCheck) << "date";
        // The same instant written as 10:26:53.589+01:00. QDateTime compares instants, so the row
        // passes whichever offset the value is read back with.
        QTest::newRow("date in another zone") << QVariant(lastCheck.toOffsetFromUtc(3600)) << "date";
    }

    void valueKeepsItsKindAcrossInstances()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expectedKind);

        // The temporary is destroyed at the end of the statement, so the writer is gone before the
        // reader is made.
        JsonPreferences().setValue(QStringLiteral("key"), value);
        markFileChanged();
        const QVariant read = JsonPreferences().value(QStringLiteral("key"));
        // The kind needs its own check: QVariant compares numbers of different types by value, so
        // 2 and 2.0 would pass the comparison below.
        QCOMPARE(kind(read), expectedKind);
        QCOMPARE(read, value);
    }

    void missingKeyReadsAsNothing()
    {
        // Another key is stored first, so the file exists and has content, and the miss concerns
        // the key alone.
        JsonPreferences().setValue(QStringLiteral("notifyFloor"), 1);
        QCOMPARE(kind(JsonPreferences().value(QStringLiteral("notifyResolved"))), QStringLiteral("nothing"));
    }

    void fileIsAJsonObjectOfTheValues()
    {
        JsonPreferences preferences;
        preferences.setValue(QStringLiteral("notifyFloor"), 1);
        preferences.setValue(QStringLiteral("notifyResolved"), false);
        preferences.setValue(QStringLiteral("updateNotified"), QStringLiteral("1.4.0"));
        preferences.setValue(QStringLiteral("updateLastCheck"), lastCheck);

        // Read while `preferences` lives: every change is on disk at once.
        QFile file(preferencesFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // JSON has no date type, so a date is wrapped in an object with the single key "date",
        // which keeps it apart from a text that looks like one. Comparing whole objects also fails
        // on an extra key, while the order of keys doesn't matter.
        const QJsonObject expected{
            {QStringLiteral("notifyFloor"), 1},
            {QStringLiteral("notifyResolved"), false},
            {QStringLiteral("updateNotified"), QStringLiteral("1.4.0")},
            {QStringLiteral("updateLastCheck"),
             QJsonObject{{QStringLiteral("date"), QStringLiteral("2025-03-14T09:26:53.589Z")}}},
        };
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), expected);
    }

    void fileWrittenByHandIsRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expectedKind");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer") << QByteArray(R"({"key": 2})") << "integer" << QVariant(2);
        QTest::newRow("fraction is no integer") << QByteArray(R"({"key": 2.5})") << "fraction" << QVariant(2.5);
        QTest::newRow("text") << QByteArray(R"({"key": "2"})") << "text" << QVariant(QStringLiteral("2"));
        QTest::newRow("boolean") << QByteArray(R"({"key": true})") << "boolean" << QVariant(true);
        QTest::newRow("date") << QByteArray(R"({"key": {"date": "2025-03-14T09:26:53.589Z"}})") << "date"
                              << QVariant(lastCheck);
        // Null reads like an absent key. In the two rows after it the content is no JSON object at
        // all, and the key is then simply absent too.
        QTest::newRow("null") << QByteArray(R"({"key": null})") << "nothing" << QVariant();
        QTest::newRow("not JSON") << QByteArray("key=2") << "nothing" << QVariant();
        QTest::newRow("array at the top") << QByteArray("[2]") << "nothing" << QVariant();
    }

    void fileWrittenByHandIsRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expectedKind);
        QFETCH(QVariant, expected);

        // The directory may not exist yet when this test runs alone. mkpath also succeeds when it
        // is already there.
        QVERIFY(QDir().mkpath(QFileInfo(preferencesFile()).path()));
        QFile file(preferencesFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        // Closing flushes the bytes before the time is set; a later flush would replace the new
        // time with the current one.
        file.close();
        markFileChanged();

        const QVariant read = JsonPreferences().value(QStringLiteral("key"));
        QCOMPARE(kind(read), expectedKind);
        QCOMPARE(read, expected);
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
