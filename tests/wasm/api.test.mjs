// The package's calls as JavaScript sees them: results, errors and their kinds, lone
// surrogates, texts that grow the module's memory; on both text paths.
import assert from "node:assert/strict";
import { test } from "node:test";

import { cliError, olderBrowserPath, packages, sameText } from "./support.mjs";

for (const [pathName, morvik] of [...packages, ["browser path, without isWellFormed", olderBrowserPath]]) {
    const { toHalf, toFull, fold, check, Converter } = morvik;

    test(`${pathName}: examples`, () => {
        const rows = [
            ["full-width to ASCII", toHalf, "ＡＢＣ　１２３，ｘ。", undefined, "ABC 123,x."],
            ["ASCII to full width", toFull, "Hello, world 123.", undefined, "Ｈｅｌｌｏ，　ｗｏｒｌｄ　１２３。"],
            ["only, as an array", toHalf, "Ａ１，", { only: ["letters", "digits"] }, "A1，"],
            ["only, as a string", toHalf, "Ａ１，", { only: "letters,digits" }, "A1，"],
            ["except", toFull, "Hi, 5.", { except: "punct" }, "Ｈｉ,　５."],
            ["an empty except array excludes nothing", toFull, "a,", { except: [] }, "ａ，"],
            ["keep", toHalf, "（ａ）", { keep: "()" }, "（a）"],
            ["period fullwidth", toFull, "a.", { period: "fullwidth" }, "ａ．"],
            ["kana with voiced marks", toFull, "ｶﾞｷﾞ ﾊﾟ", { add: "kana" }, "ガギ　パ"],
            ["kana towards half width", toHalf, "ガギ　パ", { add: ["kana"] }, "ｶﾞｷﾞ ﾊﾟ"],
            ["protect numbers", toFull, "直径1.5cm", { protect: "numbers" }, "直径１．５ｃｍ"],
            ["protect urls", toFull, "see www.x.org.", { protect: ["urls"] }, "ｓｅｅ　www.x.org。"],
            ["unicode's pairs", toHalf, "．。", { unicode: true }, ".｡"],
            ["null and undefined are no option", toHalf, "Ａ，", { only: null, except: undefined, unicode: null }, "A,"],
            ["false is no flag", toHalf, "。", { unicode: false }, "."],
            ["an empty object", toHalf, "Ａ", {}, "A"],
            ["empty text", toFull, "", undefined, ""],
            ["a directive", toHalf, "Ａ // morvik-disable-line\nＡ", undefined, "Ａ // morvik-disable-line\nA"],
            ["fold", fold, "ＡＢＣ１２３ｶﾞｲﾄﾞ", undefined, "ABC123ガイド"],
            ["fold keeps the full stops", fold, "ﾃﾞｰﾀ。Done.｡", undefined, "データ。Done.。"],
            ["fold, only kana", fold, "Ａｶﾞ￥", { only: "kana" }, "Ａガ￥"],
            ["fold, a kept katakana keeps its mark", fold, "ｶﾞｷﾞ", { keep: "ｶ" }, "ｶﾞギ"],
            ["fold, unicode changes nothing", fold, "．｡", { unicode: true }, ".。"],
            ["fold, a lone surrogate", fold, "ｶ\uD800ﾞ ｶﾞ", undefined, "カ\uD800\u3099 ガ"],
        ];
        for (const [name, convert, text, options, expected] of rows)
            assert.equal(convert(text, options), expected, name);
    });

    test(`${pathName}: lone surrogates pass through`, () => {
        const rows = [
            ["alone", "\uD800", "\uD800"],
            ["at both ends", "\uDC00ａ\uDBFF", "\uDC00a\uDBFF"],
            ["between changes", "ａ\uD800ｂ\uDFFFｃ", "a\uD800b\uDFFFc"],
            ["low before high", "\uDC00\uD800", "\uDC00\uD800"],
            ["beside a pair", "\uD800😀\uDC00ｘ", "\uD800😀\uDC00x"],
            ["beside a sequence", "\uD800ガ\uDC00", "\uD800ｶﾞ\uDC00"],
        ];
        for (const [name, text, expected] of rows) {
            assert.equal(toHalf(text, { add: "kana" }), expected, name);
            assert.equal(toHalf(text, { add: "kana", protect: "numbers" }), expected, `${name}, protected`);
        }
        assert.deepEqual(check("\uD800（\n\uDBFF\uDFFF（", "half"),
                         [{ line: 1, column: 2, from: "（", to: "(" }, { line: 2, column: 2, from: "（", to: "(" }]);
    });

    test(`${pathName}: check gives plain objects, in order`, () => {
        const changes = check("f（x）\nｶﾞ", "half", { add: "kana" });
        assert.deepEqual(changes, [
            { line: 1, column: 2, from: "（", to: "(" },
            { line: 1, column: 4, from: "）", to: ")" },
        ]);
        assert.deepEqual(check("xｶﾞ", "full", { only: "kana" }), [{ line: 1, column: 2, from: "ｶﾞ", to: "ガ" }]);
        assert.deepEqual(Object.keys(changes[0]), ["line", "column", "from", "to"]);
        assert.deepEqual(check("", "full"), []);
        assert.deepEqual(new Converter("half", { only: "punct" }).check("ｘ\n（"), [{ line: 2, column: 1, from: "（", to: "(" }]);
    });

    test(`${pathName}: a Converter keeps what it was made with`, () => {
        const options = { only: ["letters"] };
        const half = new Converter("half", options);
        options.only.push("punct");
        assert.equal(half.direction, "half");
        assert.equal(half.convert("Ａ，"), "A，");
        const full = new Converter("full", { period: "fullwidth" });
        assert.equal(full.convert("a."), "ａ．");
        assert.equal(half.convert("ａ."), "a.");
        assert.equal(new Converter("full").direction, "full");
        const folding = new Converter("fold", { except: "letters" });
        assert.equal(folding.direction, "fold");
        assert.equal(folding.convert("Ａ１ｶﾞ"), "Ａ1ガ");
        assert.deepEqual(folding.check("xｶﾞ"), [{ line: 1, column: 2, from: "ｶﾞ", to: "ガ" }]);
    });

    test(`${pathName}: bad values throw RangeError in morvik-convert's words`, () => {
        const rows = [
            ["unknown class", () => toHalf("x", { only: "vowels" }), ["--to-half", "--only=vowels"]],
            ["unknown class in an array", () => toFull("x", { except: ["letters", "dots"] }), ["--to-full", "--except=letters,dots"]],
            ["empty only array", () => toFull("x", { only: [] }), ["--to-full", "--only="]],
            ["unknown protection", () => new Converter("full", { protect: "dates" }), ["--to-full", "--protect=dates"]],
            ["unknown period", () => toFull("x", { period: "roman" }), ["--to-full", "--period=roman"]],
            ["period towards half width", () => new Converter("half", { period: "fullwidth" }), ["--to-half", "--period=fullwidth"]],
            ["period with a fold", () => fold("x", { period: "fullwidth" }), ["--fold", "--period=fullwidth"]],
            ["period with unicode", () => toFull("x", { unicode: true, period: "ideographic" }),
             ["--to-full", "--unicode", "--period=ideographic"]],
            ["check with a bad class", () => check("x", "half", { only: "x" }), ["--to-half", "--only=x"]],
            ["unknown columns", () => check("x", "half", { columns: "pixels" }), ["--to-half", "--columns=pixels"]],
        ];
        for (const [name, call, args] of rows)
            assert.throws(call, { name: "RangeError", message: cliError(args) }, name);
        assert.throws(() => toHalf("x", { keep: "\uD800" }),
                      { name: "RangeError", message: "option '--keep' needs characters in valid UTF-8" });
        for (const call of [() => new Converter("sideways"), () => check("x", "HALF")])
            assert.throws(call, { name: "RangeError", message: /^direction must be 'half', 'full' or 'fold', not '/ });
    });

    test(`${pathName}: wrong types throw TypeError`, () => {
        const rows = [
            ["text a number", () => toHalf(5), "text must be a string, not a number"],
            ["text of a Converter an array", () => new Converter("full").convert(["a"]), "text must be a string, not an array"],
            ["check of null", () => check(null, "half"), "text must be a string, not null"],
            ["direction a number", () => new Converter(1), "direction must be a string, not a number"],
            ["options a string", () => toHalf("x", "letters"), "options must be an object, not a string"],
            ["class list a number", () => toHalf("x", { only: 5 }), "only must be a string or an array of strings, not a number"],
            ["class list of numbers", () => toHalf("x", { protect: [1] }),
             "protect must be a string or an array of strings, not an array holding a number"],
            ["keep as an array", () => toHalf("x", { keep: ["(", ")"] }), "keep must be a string, not an array"],
            ["unicode not a boolean", () => toFull("x", { unicode: "yes" }), "unicode must be a boolean, not a string"],
            ["unknown option", () => new Converter("half", { colour: "red" }), "unknown option 'colour'"],
            ["Python's name for except", () => toHalf("x", { exclude: "punct" }), "unknown option 'exclude'"],
        ];
        for (const [name, call, message] of rows)
            assert.throws(call, { name: "TypeError", message }, name);
    });

    test(`${pathName}: texts that grow the module's memory, and short ones after them`, () => {
        // Past the module's first 16 MiB, in each way a result comes back.
        const count = 1 << 20;
        sameText(toHalf("ａ😀 ｂ\n".repeat(count)), "a😀 b\n".repeat(count), "toHalf, in place");
        sameText(toFull("ｶﾞ\uD800.".repeat(count), { add: "kana" }), "ガ\uD800。".repeat(count), "toFull, kana");
        const changes = check("（\n".repeat(count), "half");
        assert.equal(changes.length, count);
        assert.deepEqual(changes[count - 1], { line: count, column: 1, from: "（", to: "(" });
        assert.equal(toHalf("ａ"), "a");
        assert.equal(toFull("a", { protect: "numbers" }), "ａ");
    });
}
