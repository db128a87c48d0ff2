// The account document decoder: organisation name and setup flags, all or nothing; and the
// strict reader under it, whose whole numbers other documents use.

#include "model/JsonReader.h"
#include "model/MeResponse.h"

#include <QtTest>

// Qt Test calls a slot once for each row filled in by the slot of the same name plus _data, so
// three tables feed three checks here. Two go through decodeMeResponse(), for documents that must
// decode and for documents that must throw DecodeError; the third asks JsonReader directly for a
// number.
class AccountDocumentTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data()
    {
        // decodes() fetches these columns by name, and a row's values are streamed in the order
        // the columns were added, with exactly their types. A bare literal would go in as a
        // QString, hence the QByteArray around the bodies.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("orgName");
        QTest::addColumn<bool>("health");
        QTest::addColumn<bool>("channels");
        QTest::newRow("only the listed keys")
            << QByteArray(R"({"account": {"org_name": "Contoso"}, "setup": {"health": false, "channels": true}})")
            << QStringLiteral("Contoso") << false << true;
        QTest::newRow("further keys of any type inside account are ignored")
            << QByteArray(R"({"account": {"org_name": "Contoso", "id": 7, "plan": null, "seats": [1], "owner": {}},
                              "setup": {"health": true, "channels": false}})")
            << QStringLiteral("Contoso") << true << false;
        QTest::newRow("further keys beside setup and inside it are ignored")
            << QByteArray(R"({"account": {"org_name": "Contoso"}, "setup": {"health": true, "channels": true, "sso": 1},
                              "billing": "ok", "user": null})")
            << QStringLiteral("Contoso") << true << true;
        // Ignored values have to be skipped without converting them: 18446744073709551616 is 2^64,
        // -9223372036854775809 is one below the least qint64, and 1e400 exceeds a double. The
        // repeated "k", "j" and "trace" show that the ban on doubled keys covers listed keys and
        // not ignored ones. The 400 nines are spliced in between two raw literals, the last of
        // which closes setup and the document.
        QTest::newRow("ignored integers of any length and repeated keys inside ignored values") << QByteArray(
            R"({"account": {"org_name": "Contoso", "id": 18446744073709551616, "low": -9223372036854775809,
                              "meta": {"k": 1, "k": [{"j": 1e400, "j": 2}]}, "trace": 1, "trace": 2},
                              "setup": {"health": true, "channels": false, "long": )"
            + QByteArray(400, '9') + R"(}})") << QStringLiteral("Contoso") << true << false;
        QTest::newRow("empty organisation name")
            << QByteArray(R"({"account": {"org_name": ""}, "setup": {"health": false, "channels": false}})")
            << QString() << false << false;
        QTest::newRow("organisation name kept untrimmed") << QByteArray(
            R"({"account": {"org_name": " Contoso Ltd. "}, "setup": {"health": false, "channels": false}})")
                                                          << QStringLiteral(" Contoso Ltd. ") << false << false;
    }

    void decodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, orgName);
        QFETCH(bool, health);
        QFETCH(bool, channels);
        const MeResponse me = decodeMeResponse(body);
        QCOMPARE(me.account.orgName, orgName);
        QCOMPARE(me.setup.health, health);
        QCOMPARE(me.setup.channels, channels);
    }

    void anyFaultFailsTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("path"); // the key path the message names; empty for whole-text faults
        // The valid half, shared so that the fault of a row using it lies in setup or in what
        // follows. Adding to a QByteArray also makes the joined bodies QByteArray, as the column
        // requires.
        const QByteArray account = R"("account": {"org_name": "Contoso"})";

        QTest::newRow("not JSON") << QByteArray("{account}") << QString();
        QTest::newRow("top level is a list") << QByteArray("[]") << QString();
        QTest::newRow("channels given as 1")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": 1}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels given as 0")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": 0}})" << QStringLiteral("setup.channels");
        QTest::newRow("channels given as the text true")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": "true"}})"
            << QStringLiteral("setup.channels");
        QTest::newRow("channels null") << R"({)" + account + R"(, "setup": {"health": true, "channels": null}})"
                                       << QStringLiteral("setup.channels");
        QTest::newRow("channels missing")
            << R"({)" + account + R"(, "setup": {"health": true}})" << QStringLiteral("setup.channels");
        QTest::newRow("health given as a number")
            << R"({)" + account + R"(, "setup": {"health": 0, "channels": true}})" << QStringLiteral("setup.health");
        QTest::newRow("health missing") << R"({)" + account + R"(, "setup": {"channels": true}})"
                                        << QStringLiteral("setup.health");
        QTest::newRow("setup missing although account is valid") << R"({)" + account + "}" << QStringLiteral("setup");
        QTest::newRow("setup null") << R"({)" + account + R"(, "setup": null})" << QStringLiteral("setup");
        QTest::newRow("setup given as a list")
            << R"({)" + account + R"(, "setup": [true, true]})" << QStringLiteral("setup");
        QTest::newRow("account missing") << QByteArray(R"({"setup": {"health": true, "channels": true}})")
                                         << QStringLiteral("account");
        QTest::newRow("account given as a text")
            << QByteArray(R"({"account": "Contoso", "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account");
        QTest::newRow("org_name given as a number")
            << QByteArray(R"({"account": {"org_name": 7}, "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account.org_name");
        QTest::newRow("org_name null") << QByteArray(
            R"({"account": {"org_name": null}, "setup": {"health": true, "channels": true}})")
                                       << QStringLiteral("account.org_name");
        // Neither the first nor the last value wins: health is true, then false, and the
        // repetition itself is the error, reported under the key's path.
        QTest::newRow("a listed key given twice")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": true, "health": false}})"
            << QStringLiteral("setup.health");
        QTest::newRow("a listed object given twice")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": true}, "account": {"org_name": "B"}})"
            << QStringLiteral("account");
        QTest::newRow("a listed key given twice, once written with an escape")
            << QByteArray("{\"account\": {\"org_name\": \"A\", \"org_n\\u0061me\": \"B\"},"
                          " \"setup\": {\"health\": true, \"channels\": true}}")
            << QStringLiteral("account.org_name");
        // Ignoring a key drops its value but not the syntax check: JSON allows no leading zero, so
        // 01 spoils the whole text and no key path is expected.
        QTest::newRow("a malformed number under an ignored key")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": true}, "trace": 01})" << QString();
        QTest::newRow("a malformed literal deep inside an ignored value")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": true, "x": [{"y": tru}]}})" << QString();
        QTest::newRow("a second value after the document")
            << R"({)" + account + R"(, "setup": {"health": true, "channels": true}} [])" << QString();
        QTest::newRow("health given as 1e300")
            << R"({)" + account + R"(, "setup": {"health": 1e300, "channels": true}})"
            << QStringLiteral("setup.health");
        QTest::newRow("org_name given as -1e300")
            << QByteArray(R"({"account": {"org_name": -1e300}, "setup": {"health": true, "channels": true}})")
            << QStringLiteral("account.org_name");
    }

    void anyFaultFailsTheWholeDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, path);
        try {
            (void)decodeMeResponse(body);
            QFAIL("the document decoded");
        } catch (const DecodeError &error) {
            QVERIFY2(!error.message().contains(QLatin1Char('\n')), qPrintable(error.message()));
            // The quotes belong to the search: "setup" with both quotes doesn't match a message
            // naming "setup.health", so the path must be the exact one. Faults of the whole text
            // are told by their opening words instead.
            if (!path.isEmpty())
                QVERIFY2(error.message().contains(QLatin1Char('"') + path + QLatin1Char('"')),
                         qPrintable(error.message()));
            else
                QVERIFY2(error.message().startsWith(QStringLiteral("The data isn't")), qPrintable(error.message()));
        }
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("failure"); // the whole message; empty when the number is read
        const QString outOfRange = QStringLiteral("The data couldn't be read: \"size\" is out of range.");
        QTest::newRow("zero") << QByteArray("0") << qint64(0) << QString();
        QTest::newRow("negative") << QByteArray("-42") << qint64(-42) << QString();
        // The value decides, not the notation: 2.0 is a whole number, while 1.5 below is refused
        // and not rounded.
        QTest::newRow("written with a fraction of zero") << QByteArray("2.0") << qint64(2) << QString();
        QTest::newRow("2^53") << QByteArray("9007199254740992") << qint64(9007199254740992) << QString();
        // The least qint64 is about -9.223e18, so -9.2e18 fits and -9.3e18 further down doesn't.
        QTest::newRow("-9.2e18 fits") << QByteArray("-9.2e18") << qint64(-9200000000000000000) << QString();
        // Where a failure is expected, the 0 in the second column just fills the place; the call
        // has to throw before it is compared.
        QTest::newRow("a fraction") << QByteArray("1.5") << qint64(0)
                                    << QStringLiteral("The data couldn't be read: \"size\" is not a whole number.");
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(0) << outOfRange;
        QTest::newRow("-1e300") << QByteArray("-1e300") << qint64(0) << outOfRange;
        QTest::newRow("9.3e18") << QByteArray("9.3e18") << qint64(0) << outOfRange;
        QTest::newRow("-9.3e18") << QByteArray("-9.3e18") << qint64(0) << outOfRange;
        // One more than the largest qint64, 9223372036854775807. That limit turned into a double
        // rounds up to 2^63, so a check for "not greater than the limit" made in doubles would let
        // this number in.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << qint64(0) << outOfRange;
        QTest::newRow("2^64") << QByteArray("18446744073709551616") << qint64(0) << outOfRange;
        // Beyond even a double, whose largest value is about 1.8e308, yet still reported as out of
        // range and not as malformed text.
        QTest::newRow("400 digits") << QByteArray(400, '9') << qint64(0) << outOfRange;
        QTest::newRow("-1e400") << QByteArray("-1e400") << qint64(0) << outOfRange;
        // Too small for a double and therefore read as 0, although taken strictly it is a
        // fraction.
        QTest::newRow("1e-400 is zero") << QByteArray("1e-400") << qint64(0) << QString();
    }

    void wholeNumbers()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, expected);
        QFETCH(QString, failure);
        // For -42 the text becomes {"size": -42}, and "size" is the key the expected messages
        // name. It is parsed outside the try block, so a number refused already at this stage
        // fails the test and isn't compared with the expected message.
        const JsonReader json = JsonReader::document(R"({"size": )" + number + "}");
        try {
            QCOMPARE(json.optionalInteger(QStringLiteral("size")), std::optional(expected));
            // Reached when the value equalled the expected one; it catches a reader that returned
            // 0 where a message was due.
            QVERIFY2(failure.isEmpty(), "the number was read");
        } catch (const DecodeError &error) {
            // Also fails the rows meant to succeed, because a message is then compared with an
            // empty failure.
            QCOMPARE(error.message(), failure);
        }
    }
};

// Supplies main() with a QCoreApplication and no GUI. The moc file comes last because its
// generated code needs the class definition, which is in this .cpp and not in a header.
QTEST_GUILESS_MAIN(AccountDocumentTest)
#include "tst_account_document.moc"
