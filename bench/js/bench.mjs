// The npm package side by side with the width conversions of moji, jaconv and
// encoding-japanese, in one Node run (bench/js/run.sh sets it up):
//   1. toHalf and toFull on a 10 MB string (the mixed text of bench/cli/mixed_text.py)
//      against the fastest of the three doing the same conversion: target 10x faster;
//   2. where they and Morvik disagree, code point by code point over the BMP;
//   3. 1,000,000 short strings (10-40 characters) through a prepared Converter against
//      s.normalize("NFKC"): target within 2x;
//   4. the package's size, gzipped: target at most 300 KB.
// Morvik runs as Node takes it (UTF-16 through Buffer) and on the path that browsers
// take (UTF-8 through TextEncoder and TextDecoder), from BRIDGES (the calls as a module).
//     node bench.mjs PACKAGE_DIR TARBALL PEERS_DIR TEXT_FILE BRIDGES
import { readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { gzipSync } from "node:zlib";

const [packageDir, tarball, peersDir, textFile, bridges] = process.argv.slice(2);
const morvik = await import(path.resolve(packageDir, "index.js"));
const { morvikFromModule } = await import(path.resolve(bridges));
const browserPath = await morvikFromModule(await WebAssembly.compile(readFileSync(path.join(packageDir, "morvik.wasm"))), null);
const peer = createRequire(path.resolve(peersDir, "package.json"));
const moji = peer("moji");
const jaconv = peer("jaconv");
const Encoding = peer("encoding-japanese");

// The same conversion in each: full-width ASCII (U+FF01..U+FF5E) and the ideographic
// space to ASCII, and back. What else each does, or does not, is listed in part 2.
const conversions = {
    half: {
        Morvik: (s) => morvik.toHalf(s),
        "Morvik, browser path": (s) => browserPath.toHalf(s),
        moji: (s) => moji(s).convert("ZE", "HE").convert("ZS", "HS").toString(),
        jaconv: (s) => jaconv.toHanAscii(s),
        "encoding-japanese": (s) => Encoding.toHankakuSpace(Encoding.toHankakuCase(s)),
    },
    full: {
        Morvik: (s) => morvik.toFull(s),
        "Morvik, browser path": (s) => browserPath.toFull(s),
        moji: (s) => moji(s).convert("HE", "ZE").convert("HS", "ZS").toString(),
        jaconv: (s) => jaconv.toZenAscii(s),
        "encoding-japanese": (s) => Encoding.toZenkakuSpace(Encoding.toZenkakuCase(s)),
    },
};

function seconds(work, runs) {
    let best = Infinity;
    for (let i = 0; i < runs; ++i) {
        const start = process.hrtime.bigint();
        work();
        best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
    }
    return best;
}

const fixed = (value, digits = 1) => value.toFixed(digits).padStart(9);

// 1. The 10 MB string.
const text = readFileSync(textFile, "utf8");
const megabytes = Buffer.byteLength(text) / 1e6;
console.log(`1. A ${megabytes.toFixed(1)} MB string (${text.length} UTF-16 units), best of runs, in seconds`);
console.log("   (Morvik: 5 runs; the others: 1 run after one on a tenth of the text)");
for (const [direction, entries] of Object.entries(conversions)) {
    const times = {};
    for (const [name, convert] of Object.entries(entries)) {
        convert(text.slice(0, text.length / 10));
        times[name] = seconds(() => convert(text), name.startsWith("Morvik") ? 5 : 1);
    }
    const fastestPeer = Math.min(...Object.entries(times).filter(([name]) => !name.startsWith("Morvik")).map(([, t]) => t));
    console.log(`   to${direction === "half" ? "Half" : "Full"}:`);
    for (const [name, time] of Object.entries(times))
        console.log(`     ${name.padEnd(22)} ${fixed(time, 3)} s ${fixed(megabytes / time)} MB/s ${fixed(fastestPeer / time)}x the fastest other's speed`);
    console.log("     (target for Morvik: 10x)");
}

// 2. Where they disagree: each BMP code point alone, surrogates left out.
console.log("\n2. Where the others and Morvik disagree, one BMP code point at a time");
const show = (s) => [...s].map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0")} ${c}`).join(" ");
for (const [direction, entries] of Object.entries(conversions)) {
    for (const [name, convert] of Object.entries(entries)) {
        if (name.startsWith("Morvik"))
            continue;
        const ranges = [];
        for (let c = 0; c < 0x10000; ++c) {
            if (c >= 0xd800 && c < 0xe000)
                continue;
            const s = String.fromCharCode(c);
            const ours = entries.Morvik(s);
            const theirs = convert(s);
            if (ours === theirs)
                continue;
            const last = ranges[ranges.length - 1];
            const offset = (r) => r.codePointAt(0) - c;
            if (last && last.to === c - 1 && offset(ours) === last.ours && offset(theirs) === last.theirs)
                last.to = c;
            else
                ranges.push({ from: c, to: c, ours: offset(ours), theirs: offset(theirs), example: [s, ours, theirs] });
        }
        console.log(`   to${direction === "half" ? "Half" : "Full"}, ${name}: ${ranges.length} run(s)`);
        for (const r of ranges) {
            const [s, ours, theirs] = r.example;
            const span = r.from === r.to ? show(s) : `${show(s)} .. ${show(String.fromCharCode(r.to))}`;
            console.log(`     ${span}: Morvik ${ours === s ? "keeps it" : show(ours)}, ${name} ${theirs === s ? "keeps it" : show(theirs)}`);
        }
    }
}

// 3. Short strings.
console.log("\n3. 1,000,000 short strings (10-40 characters), best of 3 runs, in seconds");
let seed = 20261216;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const alphabet = [..."ＡＢＣｘｙｚ０１２３４５６７８９，．！？（）　。、abcxyz0123 ,.!?()漢字仮名かなカナｶﾅ"];
const strings = Array.from({ length: 1000000 }, () => {
    const n = 10 + Math.floor(random() * 31);
    let s = "";
    for (let i = 0; i < n; ++i)
        s += alphabet[Math.floor(random() * alphabet.length)];
    return s;
});
const half = new morvik.Converter("half");
const full = new morvik.Converter("full");
const browserHalf = new browserPath.Converter("half");
const short = {
    "s.normalize('NFKC')": (s) => s.normalize("NFKC"),
    "Converter('half').convert": (s) => half.convert(s),
    "Converter('full').convert": (s) => full.convert(s),
    "the same 'half', browser path": (s) => browserHalf.convert(s),
};
const shortTimes = {};
for (const [name, convert] of Object.entries(short)) {
    shortTimes[name] = seconds(() => {
        let length = 0;
        for (const s of strings)
            length += convert(s).length;
        return length;
    }, 3);
}
const nfkc = shortTimes["s.normalize('NFKC')"];
for (const [name, time] of Object.entries(shortTimes))
    console.log(`   ${name.padEnd(30)} ${fixed(time, 3)} s ${fixed(time / nfkc, 2)}x NFKC's time (target: within 2x)`);

// 4. Size.
const files = ["index.js", "index.d.ts", "morvik.wasm", "package.json"];
const gzipped = files.reduce((sum, f) => sum + gzipSync(readFileSync(path.join(packageDir, f)), { level: 9 }).length, 0);
console.log(`\n4. The package: ${statSync(tarball).size} bytes as npm packs it (.tgz), ${gzipped} bytes its files gzipped one by one (target: at most 300 KB)`);
