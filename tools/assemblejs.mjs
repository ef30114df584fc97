// Joins JavaScript pieces into one file at build time, for the npm package's module and
// the web page's script:
//     node assemblejs.mjs OUTPUT [--wasm MODULE] PIECE...
// With --wasm, @MORVIK_WASM_BASE64@ in the pieces becomes the module's bytes in base64.
import { readFileSync, writeFileSync } from "node:fs";

const [output, ...rest] = process.argv.slice(2);
let wasm = null;
const pieces = [];
for (let i = 0; i < rest.length; ++i) {
    if (rest[i] === "--wasm")
        wasm = readFileSync(rest[++i]).toString("base64");
    else
        pieces.push(readFileSync(rest[i], "utf8"));
}
let text = pieces.join("\n");
if (wasm !== null) {
    if (!text.includes("@MORVIK_WASM_BASE64@"))
        throw new Error("--wasm given, but no piece has a place for it");
    text = text.replace("@MORVIK_WASM_BASE64@", () => wasm);
}
writeFileSync(output, text);
