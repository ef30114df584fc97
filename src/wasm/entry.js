
// The package's entry: morvik.wasm beside this file, read from disk in Node and
// fetched in a browser (a bundler that follows new URL(..., import.meta.url) copies it).
async function morvikModule() {
    const url = new URL("morvik.wasm", import.meta.url);
    if (typeof process === "object" && process.versions && process.versions.node) {
        const { readFile } = await import("node:fs/promises");
        return WebAssembly.compile(await readFile(url));
    }
    const response = await fetch(url);
    return WebAssembly.compile(await response.arrayBuffer());
}

const isNode = typeof process === "object" && Boolean(process.versions && process.versions.node);
const morvik = await morvikFromModule(await morvikModule(), isNode ? Buffer : null);

export const { toHalf, toFull, fold, check, Converter } = morvik;
export default morvik;
