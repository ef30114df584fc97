// toHalf, toFull, check and Converter against morvik-convert, on every BMP code point
// and on real text, with each set of options, on both of the package's text paths.
import assert from "node:assert/strict";
import { test } from "node:test";

import { cliCheck, cliConvert, packages, sameText, sourceFile } from "./support.mjs";

// Options and the same as morvik-convert's arguments.
const optionSets = [
    [undefined, []],
    [{ only: ["letters", "digits"] }, ["--only=letters,digits"]],
    [{ only: "punct,space" }, ["--only=punct,space"]],
    [{ except: ["punct"] }, ["--except=punct"]],
    [{ keep: "()Ａ。" }, ["--keep=()Ａ。"]],
    [{ add: "kana" }, ["--add=kana"]],
    [{ add: ["symbols", "hangul"], except: "space" }, ["--add=symbols,hangul", "--except=space"]],
    [{ unicode: true }, ["--unicode"]],
    [{ protect: "numbers" }, ["--protect=numbers"]],
    [{ protect: ["urls", "numbers"], only: "letters,punct" }, ["--protect=urls,numbers", "--only=letters,punct"]],
];
const fullOnly = [[{ period: "fullwidth" }, ["--period=fullwidth"]]];

const units = (from, to) => Array.from({ length: to - from }, (_, i) => String.fromCharCode(from + i)).join("");

const texts = {
    // Each on a line of its own, so that a change's line tells its code unit.
    "every BMP code unit": [...units(0, 0x10000)].join("\n"),
    "README (English)": sourceFile("README.md"),
    "README (Chinese)": sourceFile("README.zh-CN.md"),
    "catalog (Japanese)": sourceFile("po/ja.po"),
    "catalog (Traditional Chinese)": sourceFile("po/zh_TW.po"),
    "kana with voiced marks, lone surrogates, numbers, URLs, directives":
        "ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞ ﾜﾞ ｦﾞ ｶﾟ ｰ｡｢｣､･ ガギグ パピプ ヴ ヷ ヺ\n"
        + "\uD800 Ａ\uDFFF１\uDBFFａ\uDC00\uD800ｂ 😀 𠮟\n"
        + "1.5 3,000 １．５ www.x.org http://a.b/c(d). a.b@c.de ￥１，２８０ ₩ ￦ ㄱ ﾡ\r\n"
        + "# morvik-disable-next-line\nＡ. a\n/* morvik-disable */ Ｘ, x /* morvik-enable */ Ｙ, y\n",
};

// morvik-convert's answers, asked once for both paths.
const answers = new Map();
function expected(kind, direction, args, name) {
    const key = JSON.stringify([kind, direction, args, name]);
    if (!answers.has(key))
        answers.set(key, (kind === "convert" ? cliConvert : cliCheck)(direction, args, texts[name]));
    return answers.get(key);
}

for (const [pathName, morvik] of packages) {
    for (const direction of ["half", "full"]) {
        const convert = direction === "half" ? morvik.toHalf : morvik.toFull;
        test(`${pathName}: ${direction}: the same results and changes as morvik-convert`, () => {
            for (const [options, args] of [...optionSets, ...(direction === "full" ? fullOnly : [])]) {
                const converter = new morvik.Converter(direction, options);
                for (const [name, text] of Object.entries(texts)) {
                    const what = `${name} with ${JSON.stringify(options)}`;
                    const result = expected("convert", direction, args, name);
                    sameText(convert(text, options), result, `to${direction === "half" ? "Half" : "Full"}: ${what}`);
                    sameText(converter.convert(text), result, `Converter.convert: ${what}`);
                    const changes = expected("check", direction, args, name);
                    assert.deepEqual(morvik.check(text, direction, options), changes, `check: ${what}`);
                    assert.deepEqual(converter.check(text), changes, `Converter.check: ${what}`);
                }
            }
        });
    }

    test(`${pathName}: check's columns in each unit`, () => {
        const text = texts["kana with voiced marks, lone surrogates, numbers, URLs, directives"] + "中\tａ";
        for (const columns of ["characters", "bytes", "display"])
            assert.deepEqual(morvik.check(text, "half", { columns }), cliCheck("half", [`--columns=${columns}`], text));
    });
}
