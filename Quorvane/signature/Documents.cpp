/*
 * Turns certificates and manifests into compact JSON and back. The body functions write the values
 * they are given, and the checks sit in the parse functions, which return nothing unless the whole
 * document has the expected form. Parsing works from the outside in: valid JSON, then the exact
 * set of keys, then the type, then each value through the small helpers. Signatures play no part
 * here, so a parsed document says nothing about who wrote it. A parsed manifest entry is what
 * matches() takes as its sealed side.
 */
#include "signature/Documents.h"

#include "signature/Keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace BundleSignature {

namespace {

// The body functions write these texts and the parse functions compare against them, so changing
// one makes documents already written unreadable.
const QString certificateType = QStringLiteral("quorvane-team-certificate");
const QString manifestType = QStringLiteral("quorvane-bundle-manifest");

QSet<QString> keySet(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// Exactly these keys, each a string.
std::optional<QJsonObject> objectWithTexts(const QJsonValue &value, QSet<QString> keys)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Comparing whole sets refuses an extra key as well as a missing one, so an unknown field is
    // never silently ignored.
    if (keySet(object) != keys)
        return std::nullopt;
    for (const QString &key : keys) {
        if (!object.value(key).isString())
            return std::nullopt;
    }
    return object;
}

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // JSON that is valid but has an array at the top is refused too, so callers always get an
    // object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A path as the manifest may list it: relative, no empty, "." or ".." component.
bool validPath(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    // Splitting keeps empty parts, so "/bin", "bin/" and "bin//x" each yield an empty component
    // and are refused. The signature directory is refused only as the first component:
    // "_CodeSignature/x" fails, "lib/_CodeSignature" passes.
    const QList<QByteArray> components = path.split('/');
    return std::none_of(components.begin(), components.end(),
                        [](const QByteArray &c) { return c.isEmpty() || c == "." || c == ".."; })
        && components.first() != directoryName;
}

// Permission bits as the manifest writes them: 1 to 4 octal digits.
std::optional<int> modeFromText(const QString &text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    int mode = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return std::nullopt;
        // "755" goes 7, then 7 * 8 + 5 = 61, then 61 * 8 + 5 = 493, which is 0755. With four
        // digits at most the result stays within 07777, so it cannot overflow.
        mode = mode * 8 + (c.unicode() - '0');
    }
    return mode;
}

} // namespace

// Team identifiers end up between double quotes in a requirement text, which has no escapes.
bool validTeam(const QString &team)
{
    return !team.isEmpty() && std::none_of(team.begin(), team.end(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
    });
}

QByteArray certificateBody(const Certificate &certificate)
{
    // QJsonObject keeps its keys sorted, so the order written here has no effect on the bytes that
    // get signed.
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), certificateType},
                                     {QStringLiteral("team"), certificate.team},
                                     {QStringLiteral("key"), QString::fromLatin1(certificate.publicKey.toHex())}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Certificate> parseCertificate(const QByteArray &body)
{
    const std::optional<QJsonObject> document = parseObject(body);
    if (!document)
        return std::nullopt;
    const std::optional<QJsonObject> object =
        objectWithTexts(*document, {QStringLiteral("type"), QStringLiteral("team"), QStringLiteral("key")});
    if (!object || object->value(QStringLiteral("type")).toString() != certificateType)
        return std::nullopt;
    const QString team = object->value(QStringLiteral("team")).toString();
    // toLatin1() replaces characters outside Latin-1 with one that is no hex digit, so such a key
    // fails in keyFromHex() instead of being read as something else.
    const std::optional<QByteArray> key = keyFromHex(object->value(QStringLiteral("key")).toString().toLatin1());
    if (!validTeam(team) || !key)
        return std::nullopt;
    return Certificate{team, *key};
}

// Entries are written in the order given. The caller has to sort them by path and drop duplicates
// first, or parseManifest() refuses the result.
QByteArray manifestBody(const Manifest &manifest)
{
    QJsonArray entries;
    for (const Entry &entry : manifest.entries) {
        QJsonObject object{{QStringLiteral("path"), QString::fromUtf8(entry.path)}};
        switch (entry.type) {
        case Entry::Type::file:
            object.insert(QStringLiteral("type"), QStringLiteral("file"));
            object.insert(QStringLiteral("sha256"), QString::fromLatin1(entry.sha256));
            // Base 8 without a leading zero: 0755 becomes "755", and a mode of 0 becomes "0",
            // which modeFromText() reads back.
            object.insert(QStringLiteral("mode"), QString::number(entry.mode, 8));
            break;
        case Entry::Type::directory:
            object.insert(QStringLiteral("type"), QStringLiteral("directory"));
            object.insert(QStringLiteral("mode"), QString::number(entry.mode, 8));
            break;
        case Entry::Type::symlink:
            object.insert(QStringLiteral("type"), QStringLiteral("symlink"));
            object.insert(QStringLiteral("target"), QString::fromUtf8(entry.target));
            break;
        }
        entries.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), manifestType},
                                     {QStringLiteral("identifier"), manifest.identifier},
                                     {QStringLiteral("entries"), entries}})
        .toJson(QJsonDocument::Compact);
}

std::optional<Manifest> parseManifest(const QByteArray &body)
{
    const std::optional<QJsonObject> document = parseObject(body);
    if (!document
        || keySet(*document)
            != QSet<QString>{QStringLiteral("type"), QStringLiteral("identifier"), QStringLiteral("entries")}
        || document->value(QStringLiteral("type")) != QJsonValue(manifestType)
        || !document->value(QStringLiteral("identifier")).isString()
        || !document->value(QStringLiteral("entries")).isArray())
        return std::nullopt;

    Manifest manifest{document->value(QStringLiteral("identifier")).toString(), {}};
    const QJsonArray entries = document->value(QStringLiteral("entries")).toArray();
    for (const QJsonValue &value : entries) {
        // A value that is no object gives an empty type here, matches none of the branches and
        // leaves the object unset, so it is refused below just like an unknown type.
        const QString type = value.toObject().value(QStringLiteral("type")).toString();
        Entry entry;
        std::optional<QJsonObject> object;
        if (type == QStringLiteral("file")) {
            // Each type has its own exact key set, so a link with a mode or a directory with a
            // digest is refused.
            object = objectWithTexts(
                value,
                {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("sha256"), QStringLiteral("mode")});
            entry.type = Entry::Type::file;
            // When the keys were wrong the digest stays empty, and the length check that follows
            // ends the parse before the object is used.
            entry.sha256 = object ? object->value(QStringLiteral("sha256")).toString().toLatin1() : QByteArray();
            if (!isLowerHex(entry.sha256, 64))
                return std::nullopt;
        } else if (type == QStringLiteral("directory")) {
            object = objectWithTexts(value, {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("mode")});
            entry.type = Entry::Type::directory;
        } else if (type == QStringLiteral("symlink")) {
            object = objectWithTexts(value, {QStringLiteral("path"), QStringLiteral("type"), QStringLiteral("target")});
            entry.type = Entry::Type::symlink;
            entry.target = object ? object->value(QStringLiteral("target")).toString().toUtf8() : QByteArray();
        }
        if (!object)
            return std::nullopt;
        // Links keep the default mode of 0, since their key set has no mode to read.
        if (entry.type != Entry::Type::symlink) {
            const std::optional<int> mode = modeFromText(object->value(QStringLiteral("mode")).toString());
            if (!mode)
                return std::nullopt;
            entry.mode = *mode;
        }
        // Paths are compared as UTF-8 bytes, not as text in some locale: "bin" comes before
        // "bin-x", and that before "bin/x", because "-" is a lower byte than "/".
        entry.path = object->value(QStringLiteral("path")).toString().toUtf8();
        // Strictly increasing paths: one reading, no duplicates.
        if (!validPath(entry.path) || (!manifest.entries.isEmpty() && manifest.entries.last().path >= entry.path))
            return std::nullopt;
        manifest.entries.append(entry);
    }
    return manifest;
}

bool matches(const Entry &present, const Entry &sealed)
{
    // Masking leaves only the three execute bits: 0755 and 0555 match, while 0644 against 0755
    // does not. Digest and target are compared for every type, so the fields a type does not use
    // must be empty on both sides.
    constexpr int executeBits = 0111;
    return present.path == sealed.path && present.type == sealed.type && present.sha256 == sealed.sha256
        && present.target == sealed.target && (present.mode & executeBits) == (sealed.mode & executeBits);
}

} // namespace BundleSignature
