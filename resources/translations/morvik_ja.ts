<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja">
<context>
    <name>CommandLine</name>
    <message>
        <source>Converts text between half-width (ASCII) and full-width characters in a window.</source>
        <translation>テキストの半角文字（ASCII）と全角文字をウィンドウで相互に変換します。</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>コマンドラインオプションのヘルプを表示する。</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Qt 固有のオプションを含むヘルプを表示する。</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory</source>
        <translation>メモリが不足しています</translation>
    </message>
    <message>
        <source>Unknown exception</source>
        <translation>不明な例外</translation>
    </message>
    <message>
        <source>Exception %1:
%2</source>
        <translation>例外 %1：
%2</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>アプリケーションエラー</translation>
    </message>
</context>
<context>
    <name>TStyleManager</name>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found</source>
        <translation>スタイル「%1」が見つかりません</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>閉じる(&amp;C)</translation>
    </message>
    <message>
        <source>Unable to load style &apos;%1&apos;</source>
        <translation>スタイル「%1」を読み込めません</translation>
    </message>
    <message>
        <source>Unable to load styles: %1</source>
        <translation>スタイルを読み込めません：%1</translation>
    </message>
</context>
</TS>
