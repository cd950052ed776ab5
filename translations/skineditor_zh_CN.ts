<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>FileDialogs</name>
    <message>
        <source>%1<byte value="xd"/>
File not found.<byte value="xd"/>
Please verify the correct file name was given.</source>
        <translation>%1<byte value="xd"/>
找不到文件。<byte value="xd"/>
请确认给出的文件名正确。</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>%1 already exists<byte value="xd"/>
Do you want to replace it?</source>
        <translation>%1 已存在<byte value="xd"/>
要替换它吗？</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
</context>
<context>
    <name>QtPrompt</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>TextEdit</name>
    <message>
        <source>the character U+0000 cannot be stored in a text, it would end the text</source>
        <translation>字符 U+0000 不能存入文本，它会使文本在此结束</translation>
    </message>
    <message>
        <source>the text is not valid UTF-8</source>
        <translation>该文本不是有效的 UTF-8</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>第 %1 行</translation>
    </message>
</context>
<context>
    <name>skn::FindingsWindow</name>
    <message>
        <source>Check Package</source>
        <translation>检查皮肤包</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>条目</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>行</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>刷新(&amp;R)</translation>
    </message>
    <message>
        <source>No problems found.</source>
        <translation>未发现问题。</translation>
    </message>
    <message>
        <source>error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>%1 (did you mean &quot;%2&quot;?)</source>
        <translation>%1（您是否指“%2”？）</translation>
    </message>
</context>
<context>
    <name>skn::PropertiesDialog</name>
    <message>
        <source>Properties</source>
        <translation>属性</translation>
    </message>
    <message>
        <source>Skin File &amp;Name:</source>
        <translation>皮肤文件名(&amp;N)：</translation>
    </message>
    <message>
        <source>Skin File &amp;ID:</source>
        <translation>皮肤文件 ID(&amp;I)：</translation>
    </message>
    <message>
        <source>Files Count:</source>
        <translation>文件数：</translation>
    </message>
    <message>
        <source>file(s)</source>
        <translation>个文件</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The Skin File ID cannot be stored in the package.<byte value="xd"/>
%1</source>
        <translation>皮肤文件 ID 无法存入皮肤包。<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>The Skin File ID is too long: it takes %1 bytes, and a package can hold at most %2.</source>
        <translation>皮肤文件 ID 太长：它占 %1 字节，而皮肤包最多只能容纳 %2 字节。</translation>
    </message>
</context>
<context>
    <name>skn::TextViewer</name>
    <message>
        <source>Text Viewer</source>
        <translation>文本查看器</translation>
    </message>
</context>
</TS>
