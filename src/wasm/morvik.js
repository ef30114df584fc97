// The package's calls over morvik.wasm's exports (exports.cpp). No import or export
// here: the build puts this file into the npm package's ES module (with entry.js) and
// into the web page's script, which a page opened from a file must load as a classic
// script.

// The API on a compiled morvik.wasm. nodeBuffer is Node's Buffer where there is one:
// texts then cross as UTF-16, written and read by its native coders; elsewhere as
// UTF-8 through TextEncoder and TextDecoder.
async function morvikFromModule(module, nodeBuffer) {
    // The module asks for nothing but to say that its memory grew, which the views
    // below notice themselves; anything else it names is a fault.
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
        imports[wanted.module] = imports[wanted.module] || {};
        imports[wanted.module][wanted.name] = wanted.name === "emscripten_notify_memory_growth" ? () => {} : () => {
            throw new Error(`morvik.wasm called ${wanted.module}.${wanted.name}`);
        };
    }
    const instance = await WebAssembly.instantiate(module, imports);
    const wasm = instance.exports;
    wasm._initialize();
    return morvikApi(wasm, nodeBuffer);
}

function morvikApi(wasm, nodeBuffer) {
    const memory = wasm.memory;
    const resultAt = wasm.morvik_result() >>> 2;

    // Views of the memory, made again after it grew (which detaches the old buffer).
    let buffer = null;
    let bytes = null;
    let words = null;
    let nodeBytes = null;
    function refresh() {
        if (buffer !== memory.buffer) {
            buffer = memory.buffer;
            bytes = new Uint8Array(buffer);
            words = new Uint32Array(buffer);
            nodeBytes = nodeBuffer ? nodeBuffer.from(buffer) : null;
        }
    }
    const resultData = () => words[resultAt];
    const resultSize = () => words[resultAt + 1];

    // The input buffer, kept from call to call, with room for short texts from the start.
    const shortRoom = 4096;
    let inputAt = 0;
    let inputRoom = 0;
    function input(size) {
        if (size > inputRoom) {
            const room = Math.max(size, shortRoom);
            const at = wasm.morvik_input(room);
            if (at === 0)
                throw new RangeError("out of memory");
            inputAt = at;
            inputRoom = room;
        }
        refresh();
        return inputAt;
    }
    // A view of the input buffer's first bytes, made again only when they move: making
    // a view for every short text would keep Chromium's collector busy.
    let shortView = null;
    function inputView(at, room) {
        if (at !== inputAt || room > shortRoom)
            return bytes.subarray(at, at + room);
        if (shortView === null || shortView.buffer !== buffer || shortView.byteOffset !== inputAt)
            shortView = bytes.subarray(inputAt, inputAt + shortRoom);
        return shortView;
    }

    const utf8 = new TextDecoder("utf-8");
    const utf16 = new TextDecoder("utf-16le");
    const encoder = new TextEncoder();

    // Every failure of the library is a value it does not take (or too little memory).
    function succeed(status) {
        refresh();
        if (status !== 0)
            throw new RangeError(utf8.decode(bytes.subarray(resultData(), resultData() + resultSize())));
    }

    // UTF-8 for the UTF-8 path and for option values, where a lone surrogate becomes
    // the three bytes of its value, which the library passes through or, in an option,
    // rejects in its own words. (No lookbehind in these patterns: older engines lack it.)
    const surrogates = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;
    const wellFormed = String.prototype.isWellFormed
        ? (text) => text.isWellFormed()
        : (text) => !/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?:^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(text);
    // Whether the text last written held a lone surrogate: only then can its result.
    let wroteLone = false;
    function writeUtf8(text, offset = 0) {
        const room = text.length * 3;
        const at = input(offset + room) + offset;
        wroteLone = !wellFormed(text);
        // A view of the room alone: Chromium's encodeInto takes longer the larger the view.
        if (!wroteLone)
            return encoder.encodeInto(text, inputView(at, room)).written;
        // From one lone surrogate to the next; pairs go with the text between them.
        let end = at;
        let from = 0;
        const write = (piece) => {
            end += encoder.encodeInto(piece, bytes.subarray(end, end + piece.length * 3)).written;
        };
        for (const found of text.matchAll(surrogates)) {
            if (found[0].length === 2)
                continue;
            write(text.slice(from, found.index));
            const unit = found[0].charCodeAt(0);
            bytes.set([0xe0 | (unit >> 12), 0x80 | ((unit >> 6) & 0x3f), 0x80 | (unit & 0x3f)], end);
            end += 3;
            from = found.index + 1;
        }
        write(text.slice(from));
        return end - at;
    }
    function readUtf8(at, size) {
        const end = at + size;
        if (!wroteLone)
            return utf8.decode(bytes.subarray(at, end));
        const pieces = [];
        for (let next = wasm.morvik_find_surrogate(at, end);; next = wasm.morvik_find_surrogate(at, end)) {
            pieces.push(utf8.decode(bytes.subarray(at, next)));
            if (next === end)
                return pieces.join("");
            pieces.push(String.fromCharCode(((bytes[next] & 0x0f) << 12) | ((bytes[next + 1] & 0x3f) << 6)
                                            | (bytes[next + 2] & 0x3f)));
            at = next + 3;
        }
    }
    function readUtf16(at, size) {
        return nodeBytes ? nodeBytes.toString("utf16le", at, at + size * 2)
                         : utf16.decode(bytes.subarray(at, at + size * 2));
    }

    // The texts themselves take the UTF-16 path where Node's Buffer writes it.
    const texts = nodeBuffer
        ? {
            convert(handle, text) {
                const at = input(text.length * 2);
                nodeBytes.write(text, at, "utf16le");
                succeed(wasm.morvik_convert_utf16(handle, text.length));
                return readUtf16(resultData(), resultSize());
            },
            check(handle, text) {
                const at = input(text.length * 2);
                nodeBytes.write(text, at, "utf16le");
                return wasm.morvik_check_utf16(handle, text.length);
            },
        }
        : {
            convert(handle, text) {
                const size = writeUtf8(text);
                succeed(wasm.morvik_convert_utf8(handle, size));
                return readUtf8(resultData(), resultSize());
            },
            check(handle, text) {
                return wasm.morvik_check_utf8(handle, writeUtf8(text));
            },
        };

    function typeName(value) {
        if (value === null)
            return "null";
        if (Array.isArray(value))
            return "an array";
        return typeof value === "object" ? "an object" : `a ${typeof value}`;
    }
    function mustBeText(name, value) {
        if (typeof value !== "string")
            throw new TypeError(`${name} must be a string, not ${typeName(value)}`);
    }

    // The option's value as the parser takes it, or null for none given.
    const optionKinds = ["unknown", "text", "list", "flag"];
    function optionValue(key, kind, value) {
        if (kind === "flag") {
            if (typeof value !== "boolean")
                throw new TypeError(`${key} must be a boolean, not ${typeName(value)}`);
            return value ? "" : null;
        }
        if (kind === "list" && Array.isArray(value)) {
            for (const name of value) {
                if (typeof name !== "string")
                    throw new TypeError(`${key} must be a string or an array of strings, not an array holding ${typeName(name)}`);
            }
            // Nothing to add or leave out; only's empty list is left to the parser to reject.
            return value.length === 0 && key !== "only" ? null : value.join(",");
        }
        if (typeof value !== "string") {
            const expected = kind === "list" ? "a string or an array of strings" : "a string";
            throw new TypeError(`${key} must be ${expected}, not ${typeName(value)}`);
        }
        return value;
    }

    // The options go to the library's own parser under the command line's names, so
    // that its sentences are the errors; it knows which names it takes.
    function prepare(direction, options) {
        mustBeText("direction", direction);
        if (options !== undefined && (options === null || typeof options !== "object" || Array.isArray(options)))
            throw new TypeError(`options must be an object, not ${typeName(options)}`);
        const parser = wasm.morvik_parser_new();
        if (parser === 0)
            throw new RangeError("out of memory");
        try {
            for (const [key, value] of Object.entries(options || {})) {
                if (value === undefined || value === null)
                    continue;
                const name = `--${key}`;
                const nameSize = writeUtf8(name);
                const kind = optionKinds[wasm.morvik_option_kind(inputAt, nameSize)];
                if (kind === "unknown")
                    throw new TypeError(`unknown option '${key}'`);
                const text = optionValue(key, kind, value);
                if (text === null)
                    continue;
                succeed(wasm.morvik_parser_set(parser, nameSize, writeUtf8(text, nameSize)));
            }
            succeed(wasm.morvik_converter_new(parser, writeUtf8(direction)));
            return resultData();
        } finally {
            wasm.morvik_parser_delete(parser);
        }
    }

    function convertWith(handle, text) {
        mustBeText("text", text);
        return texts.convert(handle, text);
    }

    function checkWith(handle, text) {
        mustBeText("text", text);
        succeed(texts.check(handle, text));
        const count = resultSize();
        const numbers = new Float64Array(buffer, resultData(), count * 4);
        const all = readUtf16(words[resultAt + 2], words[resultAt + 3]);
        const changes = new Array(count);
        let at = 0;
        for (let i = 0; i < count; ++i) {
            const fromEnd = at + numbers[i * 4 + 2];
            const toEnd = fromEnd + numbers[i * 4 + 3];
            changes[i] = { line: numbers[i * 4], column: numbers[i * 4 + 1], from: all.slice(at, fromEnd),
                           to: all.slice(fromEnd, toEnd) };
            at = toEnd;
        }
        return changes;
    }

    const released = new FinalizationRegistry((handle) => wasm.morvik_converter_delete(handle));

    // A conversion prepared once for many texts.
    class Converter {
        #handle;
        #direction;

        constructor(direction, options) {
            this.#handle = prepare(direction, options);
            this.#direction = direction;
            released.register(this, this.#handle);
        }

        get direction() {
            return this.#direction;
        }

        convert(text) {
            return convertWith(this.#handle, text);
        }

        check(text) {
            return checkWith(this.#handle, text);
        }
    }

    // Without options, each direction's converter is made once.
    const plain = new Map();
    function withConverter(direction, options, work) {
        if (options === undefined) {
            if (!plain.has(direction))
                plain.set(direction, prepare(direction, undefined));
            return work(plain.get(direction));
        }
        const handle = prepare(direction, options);
        try {
            return work(handle);
        } finally {
            wasm.morvik_converter_delete(handle);
        }
    }

    return {
        toHalf: (text, options) => withConverter("half", options, (handle) => convertWith(handle, text)),
        toFull: (text, options) => withConverter("full", options, (handle) => convertWith(handle, text)),
        fold: (text, options) => withConverter("fold", options, (handle) => convertWith(handle, text)),
        check: (text, direction, options) => withConverter(direction, options, (handle) => checkWith(handle, text)),
        Converter,
    };
}
