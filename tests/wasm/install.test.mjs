// The packed package as a user gets it: installed from its .tgz into an empty folder
// with npm, offline, then imported by name from a script of that folder's own.
// Needs MORVIK_TARBALL.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";

const tarball = process.env.MORVIK_TARBALL;

test("the package holds its four files and is at most 300 KB", () => {
    const files = execFileSync("tar", ["-tzf", tarball], { encoding: "utf8" }).split("\n").filter(Boolean).sort();
    assert.deepEqual(files, ["package/index.d.ts", "package/index.js", "package/morvik.wasm", "package/package.json"]);
    assert.ok(statSync(tarball).size <= 300 * 1000, `${statSync(tarball).size} bytes`);
});

test("npm install --offline into an empty folder, then import morvik", () => {
    const folder = mkdtempSync(path.join(tmpdir(), "morvik-install-"));
    try {
        const npm = { cwd: folder, encoding: "utf8", env: { ...process.env, npm_config_update_notifier: "false" } };
        execFileSync("npm", ["install", "--offline", "--no-audit", "--no-fund", tarball], npm);
        writeFileSync(path.join(folder, "use.mjs"), `
            import morvik, { toHalf, toFull, check, Converter } from "morvik";
            const half = new Converter("half", { add: ["kana"] });
            console.log(JSON.stringify([
                toHalf("０９０－１２３４－５６７８"), toFull("a.b", { period: "fullwidth" }),
                check("（）", "half"), half.convert("ガ"), morvik.toHalf === toHalf,
            ]));
        `);
        const printed = execFileSync(process.execPath, ["use.mjs"], { cwd: folder, encoding: "utf8" });
        assert.deepEqual(JSON.parse(printed), [
            "090-1234-5678", "ａ．ｂ",
            [{ line: 1, column: 1, from: "（", to: "(" }, { line: 1, column: 2, from: "）", to: ")" }],
            "ｶﾞ", true,
        ]);
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
});
