<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>CommandLine</name>
    <message>
        <source>Converts text between half-width (ASCII) and full-width characters in a window.</source>
        <translation>在視窗中將文字在半形（ASCII）字元與全形字元之間轉換。</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory</source>
        <translation>記憶體不足</translation>
    </message>
    <message>
        <source>Unknown exception</source>
        <translation>不明的例外狀況</translation>
    </message>
    <message>
        <source>Exception %1:
%2</source>
        <translation>例外狀況 %1：
%2</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>應用程式錯誤</translation>
    </message>
</context>
<context>
    <name>TStyleManager</name>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found</source>
        <translation>找不到樣式「%1」</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>關閉(&amp;C)</translation>
    </message>
    <message>
        <source>Unable to load style &apos;%1&apos;</source>
        <translation>無法載入樣式「%1」</translation>
    </message>
    <message>
        <source>Unable to load styles: %1</source>
        <translation>無法載入樣式：%1</translation>
    </message>
</context>
</TS>
