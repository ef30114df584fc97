<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>Converts text between half-width (ASCII) and full-width characters in a window.</source>
        <translation>在窗口中将文本在半角（ASCII）字符与全角字符之间转换。</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>Unknown exception</source>
        <translation>未知异常</translation>
    </message>
    <message>
        <source>Exception %1:
%2</source>
        <translation>异常 %1：
%2</translation>
    </message>
    <message>
        <source>Application Error</source>
        <translation>应用程序错误</translation>
    </message>
</context>
<context>
    <name>TStyleManager</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Style &apos;%1&apos; not found</source>
        <translation>找不到样式“%1”</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>Unable to load style &apos;%1&apos;</source>
        <translation>无法加载样式“%1”</translation>
    </message>
    <message>
        <source>Unable to load styles: %1</source>
        <translation>无法加载样式：%1</translation>
    </message>
</context>
</TS>
