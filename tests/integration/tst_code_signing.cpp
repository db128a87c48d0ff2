/*
 * Signs small bundles with the release tool and checks what Updater::verifySignature and
 * Ed25519CodeSigning make of them, as status codes or as the message a user would read. The keys
 * and certificates are made once, in initTestCase, and found later by file name, so no bundle can
 * be signed before that has run. A case that needs a bundle builds it in a temporary folder of its
 * own, signs it if asked, and damages it only afterwards. The grammar of requirement texts and an
 * updater's view of its own installation are tested with the same anchor.
 */
#include "FakePlatform.h"
#include "platform/linux/Ed25519CodeSigning.h"
#include "platform/linux/LinuxBundle.h"
#include "signature/Keys.h"
#include "signature/SealedDocument.h"
#include "update/UpdateError.h"
#include "update/Updater.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Bundles signed by the release tool, checked the way the install checks an update: against the
// release anchor, the running app's identifier and its team.
class CodeSigningTest final : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files written in initTestCase are there for the
    // later test functions and are deleted at the end of the run.
    QTemporaryDir m_keys;
    // What the tool printed for the first anchor. Code that is to trust no anchor gets an empty
    // array in its place.
    QByteArray m_anchor;

    // Runs the tool to its end and returns its trimmed output. A failure ends the whole run
    // through qFatal, since later cases would only report its consequences. waitForFinished is
    // also false when the tool can't be started or takes longer than Qt's default of 30 seconds.
    static QByteArray release(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(QUORVANE_RELEASE_TOOL), arguments);
        if (!tool.waitForFinished() || tool.exitCode() != 0)
            qFatal("quorvane-release %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                   tool.readAllStandardError().constData());
        return tool.readAllStandardOutput().trimmed();
    }

    // Only builds a path and doesn't ask whether the file exists, so the same call names the
    // tool's outputs in initTestCase and its inputs in sign().
    QString key(const QString &name) const { return m_keys.filePath(name); }

    // Makes missing parent folders and replaces the whole content of an existing file. Its mode
    // stays as it was, so rewriting config.json changes the content and nothing else. The file is
    // closed on return, which puts the content on disk before the bundle is signed or checked.
    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A small bundle like the installed one, with a link that stays inside.
    static void makeBundle(const QString &root, const QString &identifier)
    {
        write(root + QStringLiteral("/bin/quorvane"), "#!/bin/sh\n");
        // Mode 0755, set explicitly because a newly written file has no execute bits. The rows
        // that take execute bits away start from this mode.
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/bin/quorvane"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        write(root + QStringLiteral("/share/quorvane/config.json"), "{}");
        // sign() passes no identifier to the tool, so this file is where the bundle states its
        // own.
        write(root + QStringLiteral("/share/quorvane/bundle.json"),
              QStringLiteral(R"({"identifier": "%1", "version": "2.0.0"})").arg(identifier).toUtf8());
        // The target is relative to the link's own folder: from share/quorvane, "../../bin" is the
        // bundle's bin. Every bundle has this link, so the passing rows also show that a link
        // staying inside is accepted.
        QVERIFY(QFile::link(QStringLiteral("../../bin"), root + QStringLiteral("/share/quorvane/programs")));
    }

    // The team is the base name of the key files, not the team's identifier: "team1" takes
    // team1.key and team1.cert. The bundle must be finished before this call, because a file added
    // or changed later no longer matches the manifest.
    void sign(const QString &root, const QString &team) const
    {
        release(
            {QStringLiteral("sign"), key(team + QStringLiteral(".key")), key(team + QStringLiteral(".cert")), root});
    }

    // The text for a bundle that was examined and refused; noSignature, for example, gives "(code
    // -10)". Paths that are no bundle and requirements that don't compile have texts of their own.
    static QString developerText(int status)
    {
        return QStringLiteral("The update isn't signed by the same developer (code %1), so it wasn't installed.")
            .arg(status);
    }

    // What verifySignature says: nothing when the bundle passes.
    QString verify(const QString &path, const QString &identifier = QStringLiteral("app.quorvane.Quorvane")) const
    {
        // A new checker for each call, so no result of an earlier bundle can carry over.
        const Ed25519CodeSigning signing(m_anchor, QString());
        try {
            // The required team is TEAM1 whoever signed the bundle, and the identifier is the
            // caller's, not the one in the bundle. That is how a wrongly signed or wrongly named
            // bundle comes to be refused.
            Updater::verifySignature(signing, path, identifier, QStringLiteral("TEAM1"));
        } catch (const UpdateError &error) {
            // The message alone is compared, so the status code is seen only through the number
            // inside the text.
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The anchor has to come first: the team commands below read anchor.key to certify their
        // keys.
        m_anchor = release({QStringLiteral("anchor"), key(QStringLiteral("anchor.key"))});
        release({QStringLiteral("team"), key(QStringLiteral("anchor.key")), QStringLiteral("TEAM1"),
                 key(QStringLiteral("team1.key")), key(QStringLiteral("team1.cert"))});
        release({QStringLiteral("team"), key(QStringLiteral("anchor.key")), QStringLiteral("TEAM2"),
                 key(QStringLiteral("team2.key")), key(QStringLiteral("team2.cert"))});
        // The same team name, certified by an anchor this build does not trust.
        release({QStringLiteral("anchor"), key(QStringLiteral("stranger.key"))});
        // The team name is TEAM1 here too, so only the certificate's origin tells this key from
        // the real one. The second anchor's printed text is dropped, which leaves m_anchor at the
        // first.
        release({QStringLiteral("team"), key(QStringLiteral("stranger.key")), QStringLiteral("TEAM1"),
                 key(QStringLiteral("forged.key")), key(QStringLiteral("forged.cert"))});
    }

    void signatures_data()
    {
        // The identifier is built into the bundle, while the check asks for the usual one. The
        // team names the key files, and an empty one leaves the bundle unsigned. The change is a
        // step done after signing, and status 0 means the bundle passes.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("team");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");

        const QString id = QStringLiteral("app.quorvane.Quorvane");
        const QString team1 = QStringLiteral("team1");
        QTest::newRow("signed by the same team") << id << team1 << QString() << 0;
        QTest::newRow("unsigned") << id << QString() << QString() << int(noSignature);
        QTest::newRow("certificate from another anchor")
            << id << QStringLiteral("forged") << QString() << int(certificateNotFromAnchor);
        QTest::newRow("another team") << id << QStringLiteral("team2") << QString() << int(teamMismatch);
        // Properly signed by the right team, but the bundle calls itself app.other.Tool while
        // verify() asks for app.quorvane.Quorvane.
        QTest::newRow("another identifier")
            << QStringLiteral("app.other.Tool") << team1 << QString() << int(identifierMismatch);
        QTest::newRow("file changed") << id << team1 << QStringLiteral("change") << int(digestMismatch);
        QTest::newRow("file added") << id << team1 << QStringLiteral("add") << int(unlistedEntry);
        QTest::newRow("file removed") << id << team1 << QStringLiteral("remove") << int(missingEntry);
        // The path is still in the manifest and the link stays inside the bundle, so this is
        // neither an unlisted entry nor a link leading out: the entry no longer matches what was
        // sealed.
        QTest::newRow("file made a link") << id << team1 << QStringLiteral("replace-by-link") << int(digestMismatch);
        // The signature's own folder is no hiding place: an extra file there counts as unlisted,
        // like one elsewhere.
        QTest::newRow("file added to the signature")
            << id << team1 << QStringLiteral("add-signature-file") << int(unlistedEntry);
        // The edit swaps one letter for another, so the manifest keeps its length and form and
        // only the team's signature over it fails. The next row cuts off the last ten bytes, which
        // spoils the form itself and gives another status.
        QTest::newRow("manifest edited") << id << team1 << QStringLiteral("edit-manifest") << int(manifestNotFromTeam);
        QTest::newRow("manifest cut short") << id << team1 << QStringLiteral("cut-manifest") << int(badManifest);
        // Half a signature counts as none: the manifest is still there, yet the status is that of
        // an unsigned bundle.
        QTest::newRow("certificate missing") << id << team1 << QStringLiteral("remove-certificate") << int(noSignature);
        QTest::newRow("absolute link") << id << team1 << QStringLiteral("absolute-link") << int(linkLeadsOut);
        QTest::newRow("relative link out with ..") << id << team1 << QStringLiteral("dotdot-link") << int(linkLeadsOut);
        QTest::newRow("link out through another link")
            << id << team1 << QStringLiteral("link-through-link") << int(linkLeadsOut);
        QTest::newRow("named pipe") << id << team1 << QStringLiteral("fifo") << int(forbiddenEntryType);
        // Modes are sealed as far as they decide what runs.
        QTest::newRow("program lost its execute bits")
            << id << team1 << QStringLiteral("not-executable") << int(digestMismatch);
        // 0755 becomes 0754, so owner and group can still run the program. One lost bit is enough
        // for a mismatch.
        QTest::newRow("program lost one execute bit")
            << id << team1 << QStringLiteral("others-may-not-run") << int(digestMismatch);
        QTest::newRow("data file made executable")
            << id << team1 << QStringLiteral("executable-data") << int(digestMismatch);
        // config.json goes to 0600. No execute bit changes, so the bundle still passes; an install
        // may thus differ in its read and write bits.
        QTest::newRow("read and write bits changed") << id << team1 << QStringLiteral("private-data") << 0;
        // The seal is made with the right team's key, so the refusal is for the missing modes and
        // not for the signature, as the status shows.
        QTest::newRow("manifest of the first form, without modes")
            << id << team1 << QStringLiteral("first-form-manifest") << int(badManifest);
    }

    void signatures()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, team);
        QFETCH(QString, change);
        QFETCH(int, status);

        const QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Quorvane.app"));
        makeBundle(root, identifier);
        // Signing comes before the chain of changes below. The other way round, the tool would
        // seal the damaged state.
        if (!team.isEmpty())
            sign(root, team);

        if (change == QStringLiteral("change"))
            write(root + QStringLiteral("/share/quorvane/config.json"), "{ }");
        else if (change == QStringLiteral("add"))
            write(root + QStringLiteral("/share/quorvane/extra.json"), "{}");
        else if (change == QStringLiteral("remove"))
            QVERIFY(QFile::remove(root + QStringLiteral("/share/quorvane/config.json")));
        else if (change == QStringLiteral("replace-by-link")) {
            // The file has to go first, because QFile::link doesn't replace an existing one.
            QVERIFY(QFile::remove(root + QStringLiteral("/share/quorvane/config.json")));
            QVERIFY(QFile::link(QStringLiteral("bundle.json"), root + QStringLiteral("/share/quorvane/config.json")));
        } else if (change == QStringLiteral("add-signature-file"))
            write(root + QStringLiteral("/_CodeSignature/extra"), "x");
        else if (change == QStringLiteral("edit-manifest") || change == QStringLiteral("cut-manifest")) {
            QFile manifest(root + QStringLiteral("/_CodeSignature/manifest"));
            QVERIFY(manifest.open(QIODevice::ReadOnly));
            QByteArray content = manifest.readAll();
            // Closed before write() opens the same path again and empties it; the content is held
            // in memory by then.
            manifest.close();
            if (change == QStringLiteral("edit-manifest"))
                content.replace("app.quorvane.Quorvane", "app.quorvane.Quorvanf");
            else
                content.chop(10);
            write(manifest.fileName(), content);
        } else if (change == QStringLiteral("remove-certificate"))
            QVERIFY(QFile::remove(root + QStringLiteral("/_CodeSignature/certificate")));
        else if (change == QStringLiteral("absolute-link"))
            QVERIFY(QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/share/etc")));
        else if (change == QStringLiteral("dotdot-link"))
            QVERIFY(QFile::link(QStringLiteral("../../.."), root + QStringLiteral("/share/quorvane/up")));
        else if (change == QStringLiteral("link-through-link")) {
            // "here" is the bundle's top, so "here/.." is its parent, though the text looks inside.
            QVERIFY(QFile::link(QStringLiteral("."), root + QStringLiteral("/here")));
            // Resolved step by step, above leads to here, here to the bundle's top, and ".." from
            // there to the folder around it. Tidying "here/.." as text would give "." and miss the
            // way out.
            QVERIFY(QFile::link(QStringLiteral("here/.."), root + QStringLiteral("/above")));
        } else if (change == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("/bin/pipe")).constData(), 0600), 0);
        else if (change == QStringLiteral("not-executable"))
            QCOMPARE(::chmod(QFile::encodeName(root + QStringLiteral("/bin/quorvane")).constData(), 0644), 0);
        else if (change == QStringLiteral("others-may-not-run"))
            QCOMPARE(::chmod(QFile::encodeName(root + QStringLiteral("/bin/quorvane")).constData(), 0754), 0);
        else if (change == QStringLiteral("executable-data"))
            QCOMPARE(::chmod(QFile::encodeName(root + QStringLiteral("/share/quorvane/config.json")).constData(), 0755),
                     0);
        else if (change == QStringLiteral("private-data"))
            QCOMPARE(::chmod(QFile::encodeName(root + QStringLiteral("/share/quorvane/config.json")).constData(), 0600),
                     0);
        else if (change == QStringLiteral("first-form-manifest")) {
            // The same entries, sealed by the same team, with the modes left out.
            QFile manifest(root + QStringLiteral("/_CodeSignature/manifest"));
            QVERIFY(manifest.open(QIODevice::ReadOnly));
            // sealedBody takes the whole file and gives back the JSON inside the seal, so the
            // entries can be edited without knowing how the seal is laid out.
            QJsonObject body = QJsonDocument::fromJson(*BundleSignature::sealedBody(manifest.readAll())).object();
            manifest.close();
            QJsonArray entries;
            // toArray() returns a copy, so changes to it would not reach the body. The trimmed
            // entries are collected in a new array and put back under the same name.
            for (const QJsonValue &entry : body.value(QStringLiteral("entries")).toArray()) {
                QJsonObject object = entry.toObject();
                object.remove(QStringLiteral("mode"));
                entries.append(object);
            }
            body.insert(QStringLiteral("entries"), entries);
            QFile keyFile(key(QStringLiteral("team1.key")));
            QVERIFY(keyFile.open(QIODevice::ReadOnly));
            // The row signs with team1, so its key also fits the certificate already lying in the
            // bundle.
            const std::optional<QByteArray> teamKey = BundleSignature::privateKeyFromFile(keyFile.readAll());
            QVERIFY(teamKey);
            write(manifest.fileName(),
                  BundleSignature::seal(QJsonDocument(body).toJson(QJsonDocument::Compact), *teamKey));
        }

        // An empty text stands for a pass. Otherwise the whole message is compared, so a bundle
        // refused for the wrong reason fails the row as well.
        QCOMPARE(verify(root), status == 0 ? QString() : developerText(status));
    }

    // The status is the text's one variable part; this one is pinned as users see it.
    void unsignedText()
    {
        const QTemporaryDir dir;
        makeBundle(dir.path(), QStringLiteral("app.quorvane.Quorvane"));
        // Written out instead of built from noSignature, so a change of that number is noticed
        // here. signatures() takes its expected number from the same constant and would follow
        // along.
        QCOMPARE(verify(dir.path()),
                 QStringLiteral("The update isn't signed by the same developer (code -10), so it wasn't installed."));
    }

    void notABundle_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("nothing there") << QStringLiteral("missing");
        QTest::newRow("a plain file") << QStringLiteral("file");
        QTest::newRow("a link to a signed bundle") << QStringLiteral("link");
    }

    void notABundle()
    {
        QFETCH(QString, kind);
        const QTemporaryDir dir;
        const QString signedRoot = dir.filePath(QStringLiteral("Signed.app"));
        // The signed bundle is made for all three rows but matters to the link row: its target is
        // complete and signed, so the refusal is for the link itself.
        makeBundle(signedRoot, QStringLiteral("app.quorvane.Quorvane"));
        sign(signedRoot, QStringLiteral("team1"));
        // The "missing" row creates nothing at this path and so needs no branch below.
        const QString path = dir.filePath(QStringLiteral("Quorvane.app"));
        if (kind == QStringLiteral("file"))
            write(path, "not a bundle");
        else if (kind == QStringLiteral("link"))
            QVERIFY(QFile::link(signedRoot, path));
        QCOMPARE(verify(path), QStringLiteral("The update isn't a valid app."));
    }

    // A build without an anchor trusts no bundle, and no flag asks for a lighter check.
    void refusedBeforeLooking_data()
    {
        QTest::addColumn<bool>("withAnchor");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("status");
        // 25 is 16 + 8 + 1, so the bit of value 2 is free, and 25 | 2 makes 27 for the last row.
        QTest::newRow("the install's flags") << true << 25 << 0;
        QTest::newRow("no anchor") << false << 25 << int(noAnchor);
        QTest::newRow("unknown flag") << true << (25 | 2) << int(unsupportedFlags);
    }

    void refusedBeforeLooking()
    {
        QFETCH(bool, withAnchor);
        QFETCH(int, flags);
        QFETCH(int, status);
        const QTemporaryDir dir;
        makeBundle(dir.path(), QStringLiteral("app.quorvane.Quorvane"));
        // A good signature for all rows, so a status other than 0 comes from the missing anchor or
        // the flags and not from the bundle.
        sign(dir.path(), QStringLiteral("team1"));
        const Ed25519CodeSigning signing(withAnchor ? m_anchor : QByteArray(), QString());
        // Asked directly, without Updater, because the flags are the point here and
        // verifySignature has no parameter for them.
        QCOMPARE(signing.checkValidity(dir.path(), {QStringLiteral("app.quorvane.Quorvane"), QStringLiteral("TEAM1")},
                                       flags),
                 status);
    }

    // An identifier that would end the quoted text early gives a requirement that does not compile.
    void identifierWithQuote()
    {
        const QTemporaryDir dir;
        makeBundle(dir.path(), QStringLiteral("app.quorvane.Quorvane"));
        sign(dir.path(), QStringLiteral("team1"));
        // Between the requirement's quotes this becomes identifier "app" and identifier "x", one
        // clause too many. The bundle is properly signed, and the message differs from
        // developerText because the check stops before any signature is judged.
        QCOMPARE(verify(dir.path(), QStringLiteral(R"(app" and identifier "x)")),
                 QStringLiteral("Couldn't check the update's signature."));
    }

    void requirements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("team");

        // The one accepted form: three clauses in this order, joined by "and" with single spaces.
        // The refused texts below each depart from it in some point.
        const QString good = QStringLiteral(
            R"(anchor apple generic and identifier "app.quorvane.Quorvane" and certificate leaf[subject.OU] = "TEAM1")");
        QTest::newRow("the three clauses")
            << good << 0 << QStringLiteral("app.quorvane.Quorvane") << QStringLiteral("TEAM1");
        // The quotes are required, but there may be nothing between them.
        QTest::newRow("empty identifier")
            << QStringLiteral(R"(anchor apple generic and identifier "" and certificate leaf[subject.OU] = "T")") << 0
            << QString() << QStringLiteral("T");
        // A refused text must also leave both fields of the requirement empty, so nothing half
        // read can be used by mistake.
        const auto bad = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << int(requirementSyntax) << QString() << QString();
        };
        bad("empty", QString());
        bad("no anchor clause", QStringLiteral(R"(identifier "a" and certificate leaf[subject.OU] = "T")"));
        bad("another anchor",
            QStringLiteral(R"(anchor trusted and identifier "a" and certificate leaf[subject.OU] = "T")"));
        bad("clauses swapped",
            QStringLiteral(R"(anchor apple generic and certificate leaf[subject.OU] = "T" and identifier "a")"));
        bad("or instead of and",
            QStringLiteral(R"(anchor apple generic or identifier "a" and certificate leaf[subject.OU] = "T")"));
        bad("no team clause", QStringLiteral(R"(anchor apple generic and identifier "a")"));
        // The text up to here is valid, so this row and the next show that the whole text has to
        // match and not just its beginning.
        bad("fourth clause", good + QStringLiteral(R"( and info[x] = "y")"));
        bad("trailing space", good + QLatin1Char(' '));
        bad("double space",
            QStringLiteral(R"(anchor apple generic and identifier "a"  and certificate leaf[subject.OU] = "T")"));
        bad("unquoted identifier",
            QStringLiteral(R"(anchor apple generic and identifier a and certificate leaf[subject.OU] = "T")"));
        bad("unterminated team",
            QStringLiteral(R"(anchor apple generic and identifier "a" and certificate leaf[subject.OU] = "T)"));
        // It ends in a quote as it should, so looking at the last character is not enough: the
        // value T"x has a quote within.
        bad("quote inside the team",
            QStringLiteral(R"(anchor apple generic and identifier "a" and certificate leaf[subject.OU] = "T"x")"));
        // The text reads "a\"b". A backslash doesn't make the quote part of the value.
        bad("escape inside the identifier",
            QStringLiteral("anchor apple generic and identifier \"a\\\"b\" and certificate leaf[subject.OU] = \"T\""));
    }

    void requirements()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(QString, identifier);
        QFETCH(QString, team);

        const Ed25519CodeSigning signing(m_anchor, QString());
        CodeRequirement requirement;
        // The status is returned, and the parsed values come through the second argument, which
        // starts out empty.
        QCOMPARE(signing.compileRequirement(text, requirement), status);
        QCOMPARE(requirement.identifier, identifier);
        QCOMPARE(requirement.teamID, team);
    }

    void ownTeam_data()
    {
        QTest::addColumn<QString>("team");
        QTest::addColumn<bool>("withAnchor");
        QTest::addColumn<bool>("canSelfUpdate");
        // The folder is writable in these rows, so the answer depends on the signature and the
        // anchor alone.
        QTest::newRow("signed by a team of the anchor") << QStringLiteral("team1") << true << true;
        QTest::newRow("unsigned") << QString() << true << false;
        QTest::newRow("team of another anchor") << QStringLiteral("forged") << true << false;
        QTest::newRow("build without an anchor") << QStringLiteral("team1") << false << false;
    }

    void ownTeam()
    {
        QFETCH(QString, team);
        QFETCH(bool, withAnchor);
        QFETCH(bool, canSelfUpdate);

        const QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Quorvane.app"));
        makeBundle(root, QStringLiteral("app.quorvane.Quorvane"));
        if (!team.isEmpty())
            sign(root, team);
        // Built only after signing, so the bundle is complete whenever the updater reads its team.
        const Updater updater(std::nullopt, platform(root, withAnchor ? m_anchor : QByteArray()));
        QCOMPARE(updater.canSelfUpdate(), canSelfUpdate);

        // The team is read once: a signature gone later changes nothing.
        QVERIFY(QDir(root + QStringLiteral("/_CodeSignature")).removeRecursively());
        // A second look at the disk would find no signature and turn the first row's answer to
        // false.
        QCOMPARE(updater.canSelfUpdate(), canSelfUpdate);
    }

    // The folder around the bundle is looked at on every read.
    void readOnlyFolder()
    {
        // Root may write anywhere; the folder belongs to an ordinary user who asks for himself.
        QTemporaryDir folder(QStringLiteral("/tmp/quorvane-folder-XXXXXX"));
        // The bundle itself stays untouched in this case. What changes is the mode of the folder
        // that holds it.
        const QString root = folder.filePath(QStringLiteral("Quorvane.app"));
        makeBundle(root, QStringLiteral("app.quorvane.Quorvane"));
        sign(root, QStringLiteral("team1"));
        const Updater updater(std::nullopt, platform(root, m_anchor));
        const QByteArray path = QFile::encodeName(folder.path());
        const bool asRoot = ::geteuid() == 0;
        constexpr uid_t nobody = 65534;
        // Run as root, the case hands the folder to user 65534 and takes on that user's identity.
        // Its mode then counts, and as the owner that user may still change it. Without root, the
        // folder already belongs to the user running the test.
        if (asRoot)
            QCOMPARE(::chown(path.constData(), nobody, nobody), 0);
        // Nothing may end the test between here and the way back to root.
        const bool dropped = !asRoot || ::setresuid(nobody, nobody, 0) == 0;
        const bool writable = updater.canSelfUpdate();
        // 0500 takes away the owner's write bit, and the same updater must now say no. That shows
        // the answer isn't kept from the call before.
        const bool lockedUp = ::chmod(path.constData(), 0500) == 0;
        const bool readOnly = updater.canSelfUpdate();
        const bool opened = ::chmod(path.constData(), 0700) == 0;
        const bool writableAgain = updater.canSelfUpdate();
        // Possible because the switch above left the saved user id at 0, which lets the process
        // become root again.
        const bool restored = !asRoot || ::setresuid(0, 0, 0) == 0;

        // Checked first: if a switch of user or a chmod failed, the three answers below would say
        // nothing about the folder.
        QVERIFY(dropped && restored && lockedUp && opened);
        QVERIFY(writable);
        QVERIFY(!readOnly);
        QVERIFY(writableAgain);
    }

private:
    static Platform platform(const QString &root, const QByteArray &anchor)
    {
        // Static, so it outlives the Platform objects made from it. Only the bundle and the code
        // signing are replaced by the real ones; the rest stays fake.
        static FakePlatform fakes;
        Platform platform = fakes.platform();
        platform.bundle = std::make_shared<LinuxBundle>(root);
        // The root is given to the bundle and to the code signing alike, so both speak of the same
        // installation.
        platform.codeSigning = std::make_shared<Ed25519CodeSigning>(anchor, root);
        return platform;
    }
};

// No case needs a window or a display, so a core application is enough.
QTEST_GUILESS_MAIN(CodeSigningTest)
#include "tst_code_signing.moc"
