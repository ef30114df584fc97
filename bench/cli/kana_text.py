#!/usr/bin/env python3
"""Writes SIZE bytes of Japanese prose rich in half-width katakana as UTF-8 to OUT, as
old systems, receipts and bank transfer files still produce it: hiragana and kanji
with katakana words in half-width forms (voiced and semi-voiced marks as separate
characters), half-width CJK punctuation ｡｢｣､･ and the prolonged sound mark ｰ, now and
then a number or a Latin word; paragraphs end with LF. The same seed always gives the
same file."""

import random
import sys

from benchtext import write_drawn

HIRAGANA = "のにはをたがでしとてもなるいかれらすあうまこっよりくきけだおつじやえどんさろせ"
KANJI = "日本人時間会社今年新大学自分前後東京電話話事業者手紙気持市場銀行振込口座番号金額"
# Katakana words in half-width forms, marks included: ｶﾞｲﾄﾞ, ﾊﾟｿｺﾝ, ﾜﾞ and ｦﾞ now and then.
KATAKANA = ("ｶﾞｲﾄﾞﾌﾞｯｸ", "ﾊﾟｿｺﾝ", "ｺﾝﾋﾟｭｰﾀｰ", "ﾃﾞｰﾀﾍﾞｰｽ", "ｿﾌﾄｳｪｱ", "ﾌﾘｶﾞﾅ", "ｶﾀｶﾅ",
            "ﾐﾂﾋﾞｼ", "ｾﾌﾞﾝｲﾚﾌﾞﾝ", "ｳﾞｧｲｵﾘﾝ", "ﾜﾞｲﾝ", "ｦﾞ", "ﾄﾞﾗｲﾊﾞｰ", "ﾌﾟﾘﾝﾀｰ", "ｻｰﾋﾞｽ",
            "ﾒｰﾙ", "ﾎﾟｲﾝﾄ", "ｷｬﾝﾍﾟｰﾝ", "ｽﾏｰﾄﾌｫﾝ", "ｱｶｳﾝﾄ", "ﾊﾟｽﾜｰﾄﾞ", "ﾀﾞｳﾝﾛｰﾄﾞ")
LATIN = ("OK", "ID", "PC", "USB", "Web")
COMMA, FULL_STOP = "､", "｡"


def clause(rng):
    parts = []
    for _ in range(rng.randint(2, 5)):
        if rng.random() < 0.45:
            parts.append(rng.choice(KATAKANA))
        else:
            parts.append("".join(rng.choice(KANJI) for _ in range(rng.randint(1, 3))))
        parts.append("".join(rng.choice(HIRAGANA) for _ in range(rng.randint(1, 4))))
    if rng.random() < 0.05:
        parts.append(" " + (str(rng.randint(1, 99999)) if rng.random() < 0.5 else rng.choice(LATIN)) + " ")
    text = "".join(parts)
    if rng.random() < 0.08:
        text = "｢" + text + "｣"
    if rng.random() < 0.05:
        text += "･" + rng.choice(KATAKANA)
    return text


def sentence(rng):
    return COMMA.join(clause(rng) for _ in range(rng.randint(1, 3))) + FULL_STOP


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261216)
    paragraphs = ["".join(sentence(rng) for _ in range(rng.randint(1, 6))).encode("utf-8") + b"\n" for _ in range(3000)]
    write_drawn(out, size, paragraphs, rng)


if __name__ == "__main__":
    main()
