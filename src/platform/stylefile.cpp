#include "stylefile.h"

#include <QMetaEnum>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr qsizetype SignatureSize = sizeof(StyleSignature) - 1;

StyleFileResult failure(QString message)
{
    StyleFileResult result;
    result.error = std::move(message);
    return result;
}

// Inflates exactly one stream that must end at the end of the input. The limit is
// checked per chunk, so at most one chunk beyond it is ever held.
bool inflateOne(const char *in, qsizetype size, qsizetype limit, QByteArray &out, QString &error)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    const int started = inflateInit(&zs);
    if (started == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (started != Z_OK) {
        error = QStringLiteral("cannot start unpacking");
        return false;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
    zs.avail_in = static_cast<uInt>(size);

    constexpr qsizetype Chunk = 64 * 1024;
    char buffer[Chunk];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = Chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = Chunk - zs.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            // Running out of memory says nothing about the file.
            if (rc == Z_MEM_ERROR)
                throw std::bad_alloc();
            // Z_BUF_ERROR here means the input ran out before the stream ended.
            error = rc == Z_BUF_ERROR ? QStringLiteral("the packed data is truncated")
                                      : QStringLiteral("the packed data is corrupt");
            return false;
        }
        if (out.size() + produced > limit) {
            error = QStringLiteral("the packed data unpacks to more than %1 bytes").arg(limit);
            inflateEnd(&zs);
            return false;
        }
        out.append(buffer, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            error = QStringLiteral("the packed data is truncated");
            inflateEnd(&zs);
            return false;
        }
    }
    const bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing) {
        error = QStringLiteral("data follows the packed stream");
        return false;
    }
    return true;
}

template <typename Enum>
bool enumFromKey(const QString &key, Enum &value)
{
    const QByteArray latin1 = key.toLatin1();
    bool ok = false;
    const int v = QMetaEnum::fromType<Enum>().keyToValue(latin1.constData(), &ok);
    if (ok)
        value = static_cast<Enum>(v);
    return ok;
}

bool parseRole(const QString &text, QPalette::ColorRole &role)
{
    return enumFromKey(text, role) && role != QPalette::NoRole && role != QPalette::NColorRoles;
}

bool parseGroup(const QString &text, QPalette::ColorGroup &group)
{
    if (text != u"Active" && text != u"Inactive" && text != u"Disabled")
        return false;
    return enumFromKey(text, group);
}

bool parseColour(const QString &text, QRgb &rgb)
{
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (text.size() != 7 || text.front() != u'#' || !std::all_of(text.begin() + 1, text.end(), isHex))
        return false;
    rgb = 0xff000000u | QStringView(text).mid(1).toUInt(nullptr, 16);
    return true;
}

// "Palette-Window" or "Palette-Disabled-WindowText".
bool parsePaletteKey(const QString &key, StylePaletteEntry &entry)
{
    const QStringList parts = key.split(u'-');
    if (parts.size() == 2)
        return parseRole(parts[1], entry.role);
    if (parts.size() == 3)
        return parseGroup(parts[1], entry.group) && parseRole(parts[2], entry.role);
    return false;
}

} // namespace

StyleFileResult ParseStyleText(const QByteArray &utf8)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(utf8);
    if (decode.hasError())
        return failure(QStringLiteral("the style text is not valid UTF-8"));

    StyleFileResult result;
    bool haveName = false;
    bool haveVersion = false;
    qsizetype pos = 0;
    int lineNumber = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', pos);
        if (end < 0)
            return failure(QStringLiteral("the header has no closing empty line"));
        QString line = text.mid(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            break;

        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            return failure(QStringLiteral("header line %1 is not \"Key: value\"").arg(lineNumber));
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"Name") {
            if (haveName || value.isEmpty())
                return failure(QStringLiteral("the style name is missing, empty or repeated"));
            result.style.name = value;
            haveName = true;
        } else if (key == u"Version") {
            if (haveVersion || value.isEmpty())
                return failure(QStringLiteral("the style version is missing, empty or repeated"));
            result.style.version = value;
            haveVersion = true;
        } else if (key.startsWith(u"Palette-")) {
            StylePaletteEntry entry;
            if (!parsePaletteKey(key, entry))
                return failure(QStringLiteral("unknown palette entry %1").arg(key));
            if (!parseColour(value, entry.rgb))
                return failure(QStringLiteral("palette entry %1 is not #rrggbb").arg(key));
            result.style.palette.append(entry);
        } else {
            return failure(QStringLiteral("unknown header key %1").arg(key));
        }
    }
    if (!haveName || !haveVersion)
        return failure(QStringLiteral("the style name or version is missing"));
    result.style.styleSheet = text.mid(pos);
    return result;
}

StyleFileResult ReadStyleFile(const QByteArray &data, qsizetype unpackLimit)
{
    if (data.size() < SignatureSize || std::memcmp(data.constData(), StyleSignature, SignatureSize) != 0)
        return failure(QStringLiteral("the style file signature is wrong"));
    // zlib counts input in uInt; the limit keeps far below that and any real style.
    if (data.size() - SignatureSize > unpackLimit)
        return failure(QStringLiteral("the style file is too large"));

    QByteArray text;
    QString error;
    if (!inflateOne(data.constData() + SignatureSize, data.size() - SignatureSize, unpackLimit, text, error))
        return failure(error);
    return ParseStyleText(text);
}

QByteArray WriteStyleFile(const QByteArray &utf8Text)
{
    uLongf packedSize = compressBound(static_cast<uLong>(utf8Text.size()));
    QByteArray out(SignatureSize + static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    std::memcpy(out.data(), StyleSignature, SignatureSize);
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data() + SignatureSize), &packedSize,
                             reinterpret_cast<const Bytef *>(utf8Text.constData()),
                             static_cast<uLong>(utf8Text.size()), Z_BEST_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.truncate(SignatureSize + static_cast<qsizetype>(packedSize));
    return out;
}

QPalette ApplyStylePalette(const QList<StylePaletteEntry> &entries, QPalette palette)
{
    for (const StylePaletteEntry &entry : entries)
        palette.setColor(entry.group, entry.role, QColor::fromRgb(entry.rgb));
    return palette;
}
