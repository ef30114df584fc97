// What the package's tests share: morvik-convert as the reference, the package on each
// of its two text paths, and texts with lone surrogates in the bytes morvik-convert
// reads. Needs MORVIK_CONVERT, MORVIK_PACKAGE (the package's folder), MORVIK_BRIDGES
// (the calls built as a module of their own) and MORVIK_SOURCE_DIR.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";

const { morvikFromModule } = await import(process.env.MORVIK_BRIDGES);
const wasm = await WebAssembly.compile(readFileSync(path.join(process.env.MORVIK_PACKAGE, "morvik.wasm")));

// The package as installed (UTF-16 through Node's Buffer) and the same calls on the
// path that browsers take (UTF-8 through TextEncoder and TextDecoder).
export const packages = [
    ["package, UTF-16", await import(path.join(process.env.MORVIK_PACKAGE, "index.js"))],
    ["browser path, UTF-8", await morvikFromModule(wasm, null)],
];

// The browser path as engines without String.prototype.isWellFormed take it.
export const olderBrowserPath = await (async () => {
    const isWellFormed = String.prototype.isWellFormed;
    delete String.prototype.isWellFormed;
    try {
        return await morvikFromModule(wasm, null);
    } finally {
        String.prototype.isWellFormed = isWellFormed;
    }
})();

export const sourceFile = (name) => readFileSync(path.join(process.env.MORVIK_SOURCE_DIR, name), "utf8");

// A JavaScript string as morvik-convert reads it: UTF-8, with a lone surrogate as the
// three bytes of its value. Written unit by unit: this is the oracle, not the package.
export function bytesOf(text) {
    const out = [];
    for (let i = 0; i < text.length; ++i) {
        let c = text.charCodeAt(i);
        const next = text.charCodeAt(i + 1);
        if (c >= 0xd800 && c < 0xdc00 && next >= 0xdc00 && next < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
            ++i;
        }
        if (c < 0x80)
            out.push(c);
        else if (c < 0x800)
            out.push(0xc0 | (c >> 6), 0x80 | (c & 0x3f));
        else if (c < 0x10000)
            out.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f));
        else
            out.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 0x3f), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f));
    }
    return Buffer.from(out);
}

// The reverse, for what morvik-convert writes (only well-formed text and the three
// bytes of lone surrogates).
export function textOf(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length;) {
        const b = bytes[i];
        const size = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        let c = size === 1 ? b : b & (0xff >> (size + 1));
        for (let k = 1; k < size; ++k)
            c = (c << 6) | (bytes[i + k] & 0x3f);
        text += String.fromCodePoint(c);
        i += size;
    }
    return text;
}

function run(args, input) {
    const result = spawnSync(process.env.MORVIK_CONVERT, args, { input, maxBuffer: 1 << 30 });
    if (result.error)
        throw result.error;
    return result;
}

export function cliConvert(direction, args, text) {
    const result = run([`--to-${direction}`, ...args], bytesOf(text));
    if (result.status !== 0)
        throw new Error(`morvik-convert failed: ${result.stderr}`);
    return textOf(result.stdout);
}

export function cliCheck(direction, args, text) {
    const result = run([`--to-${direction}`, "--check", "--format=json", ...args], bytesOf(text));
    if (result.status > 1)
        throw new Error(`morvik-convert failed: ${result.stderr}`);
    return result.stdout.toString().split("\n").filter(Boolean).map((line) => {
        const { line: number, column, from, to } = JSON.parse(line);
        return { line: number, column, from, to };
    });
}

// The sentence morvik-convert prints for a usage error.
export function cliError(args) {
    const result = run(args, Buffer.alloc(0));
    if (result.status !== 2)
        throw new Error(`morvik-convert ${args.join(" ")} gave status ${result.status}`);
    return result.stderr.toString().split("\n")[0].replace(/^morvik-convert: /, "");
}

const hex = (text) => [...text].map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0")}`).join(" ");

// Equal texts, or a failure that shows where they part, in code points.
export function sameText(actual, expected, what) {
    if (actual === expected)
        return;
    let at = 0;
    while (at < actual.length && actual[at] === expected[at])
        ++at;
    const near = (text) => hex(text.slice(Math.max(0, at - 3), at + 5));
    throw new Error(`${what}: the texts part at unit ${at} (of ${actual.length} and ${expected.length}):\n`
                    + `  got      ${near(actual)}\n  expected ${near(expected)}`);
}
