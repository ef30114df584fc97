
// The page's library: the module travels inside this script in base64, since a page
// opened from a file may fetch nothing beside it. A promise of the calls of
// morvikApi() above.
const morvikReady = fetch("data:application/wasm;base64,@MORVIK_WASM_BASE64@")
    .then((response) => response.arrayBuffer())
    .then((bytes) => WebAssembly.compile(bytes))
    .then((module) => morvikFromModule(module, null));
