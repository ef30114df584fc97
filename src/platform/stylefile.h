#pragma once

#include <QByteArray>
#include <QList>
#include <QPalette>
#include <QString>

// Style file format: the 13 ASCII bytes "VCL_STYLE 2.0", then exactly one zlib stream
// (RFC 1950) and nothing after it. The stream unpacks to UTF-8 text: header lines
// "Key: value" up to the first empty line, then the Qt style sheet. Keys: "Name" (the
// stored style name, looked up without regard to case) and "Version", each exactly
// once, and any number of "Palette-[Active-|Inactive-|Disabled-]<ColorRole>: #rrggbb"
// lines (no group means every group). Anything else makes the file unusable.

struct StylePaletteEntry
{
    QPalette::ColorGroup group = QPalette::All;
    QPalette::ColorRole role = QPalette::NoRole;
    QRgb rgb = 0;
};

struct StyleFile
{
    QString name;
    QString version;
    QList<StylePaletteEntry> palette;
    QString styleSheet;
};

// Nothing unpacks beyond this, so a hostile stream fails instead of exhausting memory.
inline constexpr qsizetype StyleUnpackLimit = 4 * 1024 * 1024;

inline constexpr char StyleSignature[] = "VCL_STYLE 2.0";

struct StyleFileResult
{
    StyleFile style;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

// Reads a whole style file. Pure: no files, no globals, no application object needed.
// Running out of memory while unpacking throws std::bad_alloc, as any allocation would.
StyleFileResult ReadStyleFile(const QByteArray &data, qsizetype unpackLimit = StyleUnpackLimit);

// The unpacked text alone (header and style sheet), as ReadStyleFile checks it.
StyleFileResult ParseStyleText(const QByteArray &utf8);

// Packs already checked text into a style file; an empty result means zlib failed.
QByteArray WriteStyleFile(const QByteArray &utf8Text);

// The palette a style describes, on top of base.
QPalette ApplyStylePalette(const QList<StylePaletteEntry> &entries, QPalette base);
