// The page's handlers: the window's buttons on the library in morvik.js, the panel's
// options, and the page's own words in the browser's language. The buttons keep the
// window's captions in every language.
"use strict";

const words = {
    en: {
        title: "Morvik: half-width and full-width text",
        inputLabel: "Text to convert",
        outputLabel: "Converted text",
        toHalfTitle: "Full-width to half-width",
        toFullTitle: "Half-width to full-width",
        clearTitle: "Clear both boxes",
        copy: "Copy",
        classes: "Convert",
        letters: "Letters",
        digits: "Digits",
        punct: "Punctuation",
        space: "Spaces",
        kana: "Kana",
        symbols: "Symbols (¥ £ ¬)",
        hangul: "Hangul",
        protect: "Leave as they are",
        numbers: "Separators in numbers (1.5, 3,000)",
        urls: "URLs and e-mail addresses",
        loading: "Loading…",
        ready: "Ready. Everything runs in this page: nothing you type leaves your computer.",
        copied: "Copied the lower box.",
        copyFailed: "Could not copy: select the text and copy it by hand.",
        noClass: "Tick at least one kind of character to convert.",
        failed: "Could not load the converter: ",
    },
    "zh-CN": {
        title: "Morvik：全角半角转换",
        inputLabel: "要转换的文本",
        outputLabel: "转换结果",
        toHalfTitle: "全角转为半角",
        toFullTitle: "半角转为全角",
        clearTitle: "清空两个文本框",
        copy: "复制",
        classes: "转换",
        letters: "字母",
        digits: "数字",
        punct: "标点符号",
        space: "空格",
        kana: "假名",
        symbols: "其他符号（￥ ￡ ￢）",
        hangul: "韩文字母",
        protect: "保持原样",
        numbers: "数字中的分隔符（1.5、3,000）",
        urls: "网址和电子邮件地址",
        loading: "正在加载…",
        ready: "就绪。全部在本页面中运行：输入的内容不会离开你的电脑。",
        copied: "已复制下方文本框的内容。",
        copyFailed: "无法复制：请选中文本后手动复制。",
        noClass: "请至少勾选一类要转换的字符。",
        failed: "无法加载转换程序：",
    },
    "zh-TW": {
        title: "Morvik：全形半形轉換",
        inputLabel: "要轉換的文字",
        outputLabel: "轉換結果",
        toHalfTitle: "全形轉為半形",
        toFullTitle: "半形轉為全形",
        clearTitle: "清除兩個文字方塊",
        copy: "複製",
        classes: "轉換",
        letters: "字母",
        digits: "數字",
        punct: "標點符號",
        space: "空格",
        kana: "假名",
        symbols: "其他符號（￥ ￡ ￢）",
        hangul: "韓文字母",
        protect: "保持原樣",
        numbers: "數字中的分隔符號（1.5、3,000）",
        urls: "網址和電子郵件地址",
        loading: "正在載入…",
        ready: "就緒。全部在本頁面中執行：輸入的內容不會離開你的電腦。",
        copied: "已複製下方文字方塊的內容。",
        copyFailed: "無法複製：請選取文字後手動複製。",
        noClass: "請至少勾選一類要轉換的字元。",
        failed: "無法載入轉換程式：",
    },
    ja: {
        title: "Morvik：全角・半角変換",
        inputLabel: "変換するテキスト",
        outputLabel: "変換結果",
        toHalfTitle: "全角を半角に変換",
        toFullTitle: "半角を全角に変換",
        clearTitle: "両方の欄を空にする",
        copy: "コピー",
        classes: "変換する文字",
        letters: "英字",
        digits: "数字",
        punct: "記号",
        space: "スペース",
        kana: "カナ",
        symbols: "その他の記号（￥ ￡ ￢）",
        hangul: "ハングル",
        protect: "そのまま残す",
        numbers: "数字の区切り（1.5、3,000）",
        urls: "URL とメールアドレス",
        loading: "読み込み中…",
        ready: "準備完了。すべてこのページの中で動き、入力した内容がコンピューターの外に送られることはありません。",
        copied: "下の欄をコピーしました。",
        copyFailed: "コピーできませんでした。テキストを選択して手動でコピーしてください。",
        noClass: "変換する文字を少なくとも一つ選んでください。",
        failed: "変換プログラムを読み込めませんでした：",
    },
};

// The first of the browser's languages that the page speaks; Chinese written in
// Taiwan, Hong Kong and Macau, or named as Traditional, takes the Traditional words.
function pageLanguage(languages) {
    for (const tag of languages) {
        const lower = tag.toLowerCase();
        if (lower.startsWith("zh"))
            return /hant|-tw|-hk|-mo/.test(lower) ? "zh-TW" : "zh-CN";
        if (lower.startsWith("ja"))
            return "ja";
        if (lower.startsWith("en"))
            return "en";
    }
    return "en";
}

const language = pageLanguage(navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"]);
const say = words[language];
const element = (id) => document.getElementById(id);

function showWords() {
    document.documentElement.lang = language;
    document.title = say.title;
    for (const node of document.querySelectorAll("[data-text]"))
        node.textContent = say[node.dataset.text];
    for (const node of document.querySelectorAll("[data-title]"))
        node.title = say[node.dataset.title];
    for (const node of document.querySelectorAll("[data-label]"))
        node.setAttribute("aria-label", say[node.dataset.label]);
}

function status(text, isError) {
    const line = element("status");
    line.textContent = text;
    line.classList.toggle("error", Boolean(isError));
}

// The panel as the library's options: a group left as the page came gives none.
function panelOptions() {
    const options = {};
    for (const [group, option] of [["classes", "only"], ["protect", "protect"]]) {
        const boxes = [...element(group).querySelectorAll("input")];
        if (boxes.some((box) => box.checked !== box.defaultChecked))
            options[option] = boxes.filter((box) => box.checked).map((box) => box.value);
    }
    return options;
}

function convertWith(convert) {
    const options = panelOptions();
    if (options.only && options.only.length === 0) {
        status(say.noClass, true);
        return;
    }
    try {
        element("output").value = convert(element("input").value, options);
        status(say.ready);
    } catch (error) {
        status(error.message, true);
    }
}

// The clipboard's own call where the page may use it, else the older copy command on
// the selected box.
async function copyOutput() {
    const output = element("output");
    try {
        await navigator.clipboard.writeText(output.value);
        status(say.copied);
        return;
    } catch (error) {
        output.focus();
        output.select();
    }
    const copied = document.execCommand("copy");
    status(copied ? say.copied : say.copyFailed, !copied);
}

showWords();
status(say.loading);
element("clear").addEventListener("click", () => {
    element("input").value = "";
    element("output").value = "";
});
element("copy").addEventListener("click", copyOutput);
morvikReady.then(
    (morvik) => {
        element("toHalf").addEventListener("click", () => convertWith(morvik.toHalf));
        element("toFull").addEventListener("click", () => convertWith(morvik.toFull));
        element("toHalf").disabled = false;
        element("toFull").disabled = false;
        status(say.ready);
        document.body.dataset.ready = "yes";
    },
    (error) => status(say.failed + error.message, true));
