#!/usr/bin/python3
"""Measures what share of each language's characters beyond ASCII falls into each class
of src/converter/encodings/languagemodel.cpp, on the translations in Debian's message
catalogs (/usr/share/locale/<language>/LC_MESSAGES/*.mo, read with msgunfmt and msgconv): text that
is not the manual pages the detection benchmark is made of. Also how often such a
character is followed by a space. The shares in languagemodel.cpp come from here.

    calibrate.py
"""

import collections
import glob
import subprocess

R = lambda a, b: range(a, b + 1)
EUC = R(0xA1, 0xFE)
BIG5 = list(R(0x40, 0x7E)) + list(R(0xA1, 0xFE))
SJIS = list(R(0x40, 0x7E)) + list(R(0x80, 0xFC))
# The classes, in the order languagemodel.cpp reads them: (class, codec, leads, trails).
ROWS = {
    "ja": [("symbols", "euc_jp", R(0xA1, 0xA3), EUC), ("kana1", "euc_jp", [0xA4], EUC),
           ("kana2", "euc_jp", [0xA5], EUC), ("rareSymbols", "euc_jp", R(0xA6, 0xA8), EUC),
           ("level1", "euc_jp", R(0xB0, 0xCF), EUC), ("level2", "euc_jp", R(0xD0, 0xF4), EUC),
           ("rareSymbols", "cp932", [0x87], SJIS), ("level2", "cp932", list(R(0xED, 0xEE)) + list(R(0xFA, 0xFC)), SJIS)],
    "zh_CN": [("symbols", "gb2312", R(0xA1, 0xA3), EUC), ("kana1", "gb2312", [0xA4], EUC),
              ("kana2", "gb2312", [0xA5], EUC), ("rareSymbols", "gb2312", R(0xA6, 0xA9), EUC),
              ("level1", "gb2312", R(0xB0, 0xD7), EUC), ("level2", "gb2312", R(0xD8, 0xF7), EUC)],
    "zh_TW": [("symbols", "big5", R(0xA1, 0xA3), BIG5), ("level1", "big5", R(0xA4, 0xC6), BIG5),
              ("rareSymbols", "big5", R(0xC7, 0xC8), BIG5), ("level2", "big5", R(0xC9, 0xF9), BIG5)],
    "ko": [("symbols", "euc_kr", R(0xA1, 0xA4), EUC), ("rareSymbols", "euc_kr", R(0xA5, 0xAF), EUC),
           ("level1", "euc_kr", R(0xB0, 0xC8), EUC), ("level2", "euc_kr", R(0xCA, 0xFD), EUC)],
}


def classes_of(language):
    table = {}
    for name, codec, leads, trails in ROWS[language]:
        for lead in leads:
            for trail in trails:
                try:
                    c = bytes([lead, trail]).decode(codec)
                except UnicodeDecodeError:
                    continue
                if len(c) == 1:
                    table.setdefault(c, name)
    return table


def class_of(table, c):
    o = ord(c)
    if c in table:
        return table[c]
    if 0xFF61 <= o <= 0xFF9F:
        return "halfKana"
    if 0x3400 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0x20000 <= o <= 0x3FFFF:
        return "otherHan"
    if 0xAC00 <= o <= 0xD7A3:
        return "otherHangul"
    return "other"


def translations(language):
    text = []
    for path in sorted(glob.glob(f"/usr/share/locale/{language}/LC_MESSAGES/*.mo")):
        catalog = subprocess.run(["msgunfmt", path], capture_output=True).stdout
        done = subprocess.run(["msgconv", "--to-code=UTF-8"], input=catalog, capture_output=True)
        if done.returncode != 0:
            continue
        for line in done.stdout.decode("utf-8").splitlines():
            if line.startswith("msgstr"):
                text.append(line.partition('"')[2].rstrip('"'))
    return "\n".join(text)


def main():
    for language in ROWS:
        table = classes_of(language)
        text = translations(language)
        counts = collections.Counter()
        wide = spaces = 0
        for a, b in zip(text, text[1:] + "\n"):
            if ord(a) < 0x80:
                continue
            counts[class_of(table, a)] += 1
            wide += 1
            spaces += b == " "
        shares = ", ".join(f"{name} {count / wide:.4f}" for name, count in counts.most_common())
        print(f"{language}: {wide} characters beyond ASCII: {shares}; followed by a space {spaces / wide:.3f}")


if __name__ == "__main__":
    main()
