<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>not enough memory</source>
        <translation>内存不足</translation>
    </message>
</context>
<context>
    <name>Checker</name>
    <message>
        <source>a negative picture size</source>
        <translation>图片尺寸为负数</translation>
    </message>
    <message>
        <source>same name as entry %1</source>
        <translation>与第 %1 个条目同名</translation>
    </message>
    <message>
        <source>name differs only in letter case from entry %1 &quot;%2&quot;</source>
        <translation>名称与第 %1 个条目“%2”仅大小写不同</translation>
    </message>
    <message>
        <source>name holds characters that the code page does not map (shown as U+FFFD)</source>
        <translation>名称含有代码页无法映射的字符（显示为 U+FFFD）</translation>
    </message>
    <message>
        <source>not referenced by any text</source>
        <translation>未被任何文本引用</translation>
    </message>
    <message>
        <source>&quot;%1&quot; matches an entry only when letter case is ignored</source>
        <translation>“%1”仅在忽略大小写时才与某个条目匹配</translation>
    </message>
    <message>
        <source>no entry named &quot;%1&quot;</source>
        <translation>没有名为“%1”的条目</translation>
    </message>
    <message>
        <source>row %1&apos;s runs cover %2 pixels, more than the width of %3 (%4 rows overflow)</source>
        <translation>第 %1 行的游程覆盖 %2 个像素，超过了宽度 %3（共 %4 行溢出）</translation>
    </message>
    <message>
        <source>row %1&apos;s runs cover %2 pixels, more than the width of %3</source>
        <translation>第 %1 行的游程覆盖 %2 个像素，超过了宽度 %3</translation>
    </message>
    <message>
        <source>the picture is %1 pixels, so it shows nothing</source>
        <translation>该图片为 %1 像素，因此不显示任何内容</translation>
    </message>
    <message>
        <source>the picture does not decode: %1</source>
        <translation>该图片无法解码：%1</translation>
    </message>
    <message>
        <source>the text is neither valid UTF-8 nor valid in the code page</source>
        <translation>该文本既不是有效的 UTF-8，也不符合代码页</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Create and edit skin packages (.skn) of the Quillfire2 media player, and view loose .B15 and .TGF pictures.</source>
        <translation>创建和编辑 Quillfire2 媒体播放器的皮肤包（.skn），并查看单独的 .B15 和 .TGF 图片。</translation>
    </message>
    <message>
        <source>The skin package to open, or a .B15 or .TGF picture to view. After &quot;--&quot; it may start with &quot;-&quot;.</source>
        <translation>要打开的皮肤包，或要查看的 .B15 或 .TGF 图片。写在“--”之后时可以以“-”开头。</translation>
    </message>
    <message>
        <source>Only one file can be opened; &quot;%1&quot; is one too many.</source>
        <translation>只能打开一个文件；“%1”是多余的。</translation>
    </message>
</context>
<context>
    <name>DesktopApplications</name>
    <message>
        <source>cannot start the program: its desktop entry or its program is no longer there</source>
        <translation>无法启动该程序：它的桌面文件或程序已不存在</translation>
    </message>
    <message>
        <source>cannot start the program</source>
        <translation>无法启动该程序</translation>
    </message>
    <message>
        <source>cannot read the command line</source>
        <translation>无法解读该命令行</translation>
    </message>
</context>
<context>
    <name>Document</name>
    <message>
        <source>there is no entry %1</source>
        <translation>没有第 %1 个条目</translation>
    </message>
    <message>
        <source>Quillfire2 Skin Editor</source>
        <translation>Quillfire2 皮肤编辑器</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>%1%2 - %3</source>
        <translation>%1%2 - %3</translation>
    </message>
    <message>
        <source>an entry name cannot be empty</source>
        <translation>条目名称不能为空</translation>
    </message>
    <message>
        <source>a name cannot hold &quot;%1&quot;</source>
        <translation>名称不能包含“%1”</translation>
    </message>
    <message>
        <source>a name cannot hold a control character</source>
        <translation>名称不能包含控制字符</translation>
    </message>
    <message>
        <source>the name takes %1 bytes in a package, more than %2</source>
        <translation>该名称在皮肤包中占 %1 字节，超过了 %2 字节</translation>
    </message>
    <message>
        <source>the data does not fit in a package entry</source>
        <translation>数据太大，无法放入皮肤包条目</translation>
    </message>
    <message>
        <source>the data cannot be compressed</source>
        <translation>数据无法压缩</translation>
    </message>
    <message>
        <source>the compressed data does not fit in a package entry</source>
        <translation>压缩后的数据太大，无法放入皮肤包条目</translation>
    </message>
    <message>
        <source>entry &quot;%1&quot;</source>
        <translation>条目“%1”</translation>
    </message>
    <message>
        <source>another selected entry has the same name</source>
        <translation>另一个选中的条目同名</translation>
    </message>
    <message>
        <source>zlib error %1</source>
        <translation>zlib 错误 %1</translation>
    </message>
    <message>
        <source>entry &quot;%1&quot;: its stream is damaged, so there is nothing to edit</source>
        <translation>条目“%1”：其数据流已损坏，没有可编辑的内容</translation>
    </message>
    <message>
        <source>the ID takes %1 bytes, more than %2</source>
        <translation>该标识占 %1 字节，超过了 %2 字节</translation>
    </message>
    <message>
        <source>the ID cannot be stored: %1</source>
        <translation>无法存储该标识：%1</translation>
    </message>
</context>
<context>
    <name>DocumentCommands</name>
    <message>
        <source>Quillfire2 Skin Files (*.skn)</source>
        <translation>Quillfire2 皮肤文件 (*.skn)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>所有文件 (*.*)</translation>
    </message>
    <message>
        <source>%1 of the selected entries already exist in %2.
Do you want to replace them?</source>
        <translation>选中的条目中有 %1 个已存在于 %2。
要替换它们吗？</translation>
    </message>
    <message>
        <source>The content in %1 has changed.
Do you want to save the changes?</source>
        <translation>%1 的内容已更改。
要保存更改吗？</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>正在打开 %1</translation>
    </message>
    <message>
        <source>%1
%2 entry is damaged and cannot be unpacked, viewed or extracted:</source>
        <translation>%1
有 %2 个条目已损坏，无法解压、查看或提取：</translation>
    </message>
    <message>
        <source>%1
%2 entries are damaged and cannot be unpacked, viewed or extracted:</source>
        <translation>%1
有 %2 个条目已损坏，无法解压、查看或提取：</translation>
    </message>
    <message>
        <source>and %1 more.</source>
        <translation>以及另外 %1 个。</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>正在保存 %1</translation>
    </message>
    <message>
        <source>Inserting files</source>
        <translation>正在插入文件</translation>
    </message>
    <message>
        <source>Browser for Folder</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>Extracting entries</source>
        <translation>正在提取条目</translation>
    </message>
    <message>
        <source>%1 files has been extracted to
%2</source>
        <translation>已将 %1 个条目提取到
%2</translation>
    </message>
    <message>
        <source>%1 file has been extracted to
%2</source>
        <translation>已将 %1 个条目提取到
%2</translation>
    </message>
    <message>
        <source>%1 of %2 files has been extracted to
%3

The extraction was stopped before the others.</source>
        <translation>已将 %2 个条目中的 %1 个提取到
%3

提取已停止，其余条目未写入。</translation>
    </message>
    <message>
        <source>%1 was changed by another program after it was opened.
Do you want to replace it with this version?</source>
        <translation>%1 在打开后已被其他程序更改。
是否要用此版本替换它？</translation>
    </message>
    <message>
        <source>%1 as %2</source>
        <translation>%1 保存为 %2</translation>
    </message>
    <message>
        <source>Written under other names:</source>
        <translation>以其他名称写入：</translation>
    </message>
    <message>
        <source>Kept, since they already exist:</source>
        <translation>已保留（因为它们已存在）：</translation>
    </message>
    <message>
        <source>These entries could not be extracted:</source>
        <translation>以下条目无法提取：</translation>
    </message>
    <message>
        <source>Deleting entries</source>
        <translation>正在删除条目</translation>
    </message>
    <message>
        <source>Entry %1 is already named &quot;%2&quot;.
Do you want to use the name &quot;%3&quot; anyway?</source>
        <translation>第 %1 个条目已命名为“%2”。
仍要使用名称“%3”吗？</translation>
    </message>
    <message>
        <source>The entry cannot be renamed.
%1</source>
        <translation>无法重命名该条目。
%1</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>%1 (%2)
A Quillfire2 Skin editor

Written by the Quillfire2 Skin Editor developers.

Uses zLib to compress and decompress

Released under the MIT License.
</source>
        <translation>%1 (%2)
Quillfire2 皮肤编辑器

由 Quillfire2 皮肤编辑器开发者编写。

使用 zLib 进行压缩和解压缩

以 MIT 许可证发布。
</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
</context>
<context>
    <name>DragFolder</name>
    <message>
        <source>Preparing the drag</source>
        <translation>正在准备拖放的文件</translation>
    </message>
</context>
<context>
    <name>Entries</name>
    <message>
        <source>the file became shorter while it was read</source>
        <translation>读取时文件变短了</translation>
    </message>
    <message>
        <source>entry %1: refused as a file name: %2</source>
        <translation>条目 %1：不能用作文件名：%2</translation>
    </message>
    <message>
        <source>the data has %1 bytes; a package entry holds at most %2</source>
        <translation>数据有 %1 字节；一个皮肤包条目最多容纳 %2 字节</translation>
    </message>
    <message>
        <source>not enough memory to pack the data</source>
        <translation>内存不足，无法压缩数据</translation>
    </message>
    <message>
        <source>cannot compress the data (zlib error %1)</source>
        <translation>无法压缩数据（zlib 错误 %1）</translation>
    </message>
    <message>
        <source>the compressed data does not fit in a package entry</source>
        <translation>压缩后的数据太大，无法放入皮肤包条目</translation>
    </message>
    <message>
        <source>there is no entry %1</source>
        <translation>没有第 %1 个条目</translation>
    </message>
    <message>
        <source>not enough memory for another entry</source>
        <translation>内存不足，无法再添加条目</translation>
    </message>
    <message>
        <source>the path names no file</source>
        <translation>该路径没有指向文件</translation>
    </message>
    <message>
        <source>the file has %1 bytes; a package entry holds at most %2</source>
        <translation>文件有 %1 字节；一个皮肤包条目最多容纳 %2 字节</translation>
    </message>
    <message>
        <source>cannot be read whole: it holds more than the %1 bytes its size says</source>
        <translation>无法完整读取：其内容多于其大小所标明的 %1 字节</translation>
    </message>
    <message>
        <source>not enough memory to insert the file</source>
        <translation>内存不足，无法插入该文件</translation>
    </message>
    <message>
        <source>not enough memory to insert %1 files</source>
        <translation>内存不足，无法插入 %1 个文件</translation>
    </message>
    <message>
        <source>the name is empty</source>
        <translation>名称为空</translation>
    </message>
    <message>
        <source>it names a folder</source>
        <translation>它指向一个文件夹</translation>
    </message>
    <message>
        <source>it holds &quot;%1&quot;</source>
        <translation>它含有“%1”</translation>
    </message>
    <message>
        <source>it holds a control character</source>
        <translation>它含有控制字符</translation>
    </message>
    <message>
        <source>it holds a character that has no equivalent on this system</source>
        <translation>它含有本系统上没有对应的字符</translation>
    </message>
    <message>
        <source>it is a Windows device name</source>
        <translation>它是 Windows 设备名</translation>
    </message>
    <message>
        <source>the path does not end in the entry&apos;s name %1</source>
        <translation>该路径不以条目名称 %1 结尾</translation>
    </message>
    <message>
        <source>%1, so there is nothing to extract</source>
        <translation>%1，因此没有可提取的内容</translation>
    </message>
    <message>
        <source>no entry named %1</source>
        <translation>没有名为 %1 的条目</translation>
    </message>
</context>
<context>
    <name>EntryView</name>
    <message>
        <source>text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>other</source>
        <translation>其他</translation>
    </message>
    <message>
        <source>Size: %1 bytes
Packed: %2 bytes
Kind: %3</source>
        <translation>大小：%1 字节
压缩后：%2 字节
类型：%3</translation>
    </message>
    <message>
        <source>Picture: %1</source>
        <translation>图片：%1</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>已损坏</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>%1
File not found.
Please verify the correct file name was given.</source>
        <translation>%1
找不到文件。
请确认给出的文件名正确。</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>%1 already exists
Do you want to replace it?</source>
        <translation>%1 已存在
要替换它吗？</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存为</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>cannot set its permissions</source>
        <translation>无法设置其权限</translation>
    </message>
    <message>
        <source>cannot write it</source>
        <translation>无法写入</translation>
    </message>
    <message>
        <source>cannot flush it to disk</source>
        <translation>无法将其写入磁盘</translation>
    </message>
    <message>
        <source>it exists; kept as it is</source>
        <translation>它已存在；保持原样</translation>
    </message>
    <message>
        <source>cannot replace it</source>
        <translation>无法替换</translation>
    </message>
    <message>
        <source>it is not a file</source>
        <translation>它不是文件</translation>
    </message>
    <message>
        <source>you may not write it</source>
        <translation>您无权写入</translation>
    </message>
    <message>
        <source>it has %1 hard links, and replacing it would leave the others with the old content; save it under another name</source>
        <translation>它有 %1 个硬链接，替换它会使其他链接保留旧内容；请以其他名称保存</translation>
    </message>
    <message>
        <source>cannot create a file in %1</source>
        <translation>无法在 %1 中创建文件</translation>
    </message>
    <message>
        <source>cannot open the folder</source>
        <translation>无法打开文件夹</translation>
    </message>
    <message>
        <source>cannot read the file</source>
        <translation>无法读取文件</translation>
    </message>
    <message>
        <source>cannot open the file</source>
        <translation>无法打开文件</translation>
    </message>
    <message>
        <source>is a folder, not a file</source>
        <translation>是文件夹，不是文件</translation>
    </message>
    <message>
        <source>is not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>the file has %1 bytes, more than %2</source>
        <translation>文件有 %1 字节，超过了 %2 字节</translation>
    </message>
    <message>
        <source>not enough memory to read the file</source>
        <translation>内存不足，无法读取文件</translation>
    </message>
    <message>
        <source>it is the package being read; it is not written over</source>
        <translation>它是正在读取的皮肤包；不会覆盖它</translation>
    </message>
    <message>
        <source>cannot open it</source>
        <translation>无法打开</translation>
    </message>
    <message>
        <source>cannot read it</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>is a symbolic link, which is not followed</source>
        <translation>是符号链接，不会跟随它</translation>
    </message>
</context>
<context>
    <name>FolderManifest</name>
    <message>
        <source>line %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>an entry needs kind, file, name, check</source>
        <translation>一个条目需要类型、文件、名称和校验四个字段</translation>
    </message>
    <message>
        <source>unknown kind &quot;%1&quot;</source>
        <translation>未知的类型“%1”</translation>
    </message>
    <message>
        <source>the file field is no file name of the folder</source>
        <translation>文件字段不是该文件夹中的文件名</translation>
    </message>
    <message>
        <source>the name is garbled</source>
        <translation>名称已损坏</translation>
    </message>
    <message>
        <source>a field is not KEY=VALUE</source>
        <translation>有一个字段不是“键=值”的形式</translation>
    </message>
    <message>
        <source>unknown field &quot;%1&quot;</source>
        <translation>未知的字段“%1”</translation>
    </message>
    <message>
        <source>the field &quot;%1&quot; is garbled</source>
        <translation>字段“%1”已损坏</translation>
    </message>
    <message>
        <source>the entry has no check</source>
        <translation>该条目没有校验字段</translation>
    </message>
    <message>
        <source>it does not begin with &quot;%1&quot;</source>
        <translation>它不以“%1”开头</translation>
    </message>
    <message>
        <source>it is not the package ID</source>
        <translation>它不是皮肤包标识</translation>
    </message>
    <message>
        <source>the file &quot;%1&quot; is named twice</source>
        <translation>文件“%1”被列出了两次</translation>
    </message>
    <message>
        <source>the field &quot;%1&quot; is given twice</source>
        <translation>字段“%1”出现了两次</translation>
    </message>
    <message>
        <source>the field &quot;%1&quot; does not belong to a %2 entry</source>
        <translation>字段“%1”不属于 %2 类型的条目</translation>
    </message>
    <message>
        <source>a %1 entry needs the field &quot;%2&quot;</source>
        <translation>%1 类型的条目需要字段“%2”</translation>
    </message>
    <message>
        <source>the field &quot;data&quot; holds the whole picture, header and tail too</source>
        <translation>字段“data”已包含整个图片，包括文件头和结尾</translation>
    </message>
    <message>
        <source>a field holds what goes without saying</source>
        <translation>有一个字段写了默认就有的值</translation>
    </message>
    <message>
        <source>it is not written as skntool writes it</source>
        <translation>它的写法与 skntool 写出的不同</translation>
    </message>
    <message>
        <source>it has no line break at its end</source>
        <translation>它的末尾没有换行符</translation>
    </message>
    <message>
        <source>there is not enough memory to read it</source>
        <translation>内存不足，无法读取</translation>
    </message>
    <message>
        <source>its %1 lines need more memory than there is</source>
        <translation>它的 %1 行所需的内存超出了现有内存</translation>
    </message>
</context>
<context>
    <name>Images</name>
    <message>
        <source>there is not enough memory for the image</source>
        <translation>内存不足，无法容纳该图像</translation>
    </message>
    <message>
        <source>cannot read the image: %1</source>
        <translation>无法读取图像：%1</translation>
    </message>
</context>
<context>
    <name>LoosePicture</name>
    <message>
        <source>The picture %1 cannot be opened: %2.</source>
        <translation>无法打开图片 %1：%2。</translation>
    </message>
    <message>
        <source>only .B15 and .TGF files are pictures</source>
        <translation>只有 .B15 和 .TGF 文件是图片</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>它不是普通文件</translation>
    </message>
    <message>
        <source>the file has %1 bytes, more than this computer&apos;s memory allows</source>
        <translation>文件有 %1 字节，超出了这台计算机的内存所能容纳的大小</translation>
    </message>
    <message>
        <source>The picture %1 cannot be shown in full: %2.</source>
        <translation>无法完整显示图片 %1：%2。</translation>
    </message>
</context>
<context>
    <name>Loss</name>
    <message>
        <source>exact</source>
        <translation>无损</translation>
    </message>
    <message>
        <source>%1 of %2 pixels changed, largest channel error %3, largest opacity error %4, PSNR %5 dB</source>
        <translation>%2 个像素中有 %1 个改变，最大通道误差 %3，最大不透明度误差 %4，峰值信噪比 %5 分贝</translation>
    </message>
</context>
<context>
    <name>Names</name>
    <message>
        <source>the text is not valid UTF-8 at byte %1</source>
        <translation>该文本在第 %1 字节处不是有效的 UTF-8</translation>
    </message>
    <message>
        <source>the character %1 cannot be stored in a package text</source>
        <translation>字符 %1 无法存入皮肤包文本</translation>
    </message>
    <message>
        <source>the name takes %1 bytes in a package, more than %2</source>
        <translation>该名称在皮肤包中占 %1 字节，超过了 %2 字节</translation>
    </message>
    <message>
        <source>it cannot name an entry</source>
        <translation>它不能用作条目名称</translation>
    </message>
    <message>
        <source>the file&apos;s name cannot be stored: %1</source>
        <translation>无法存储该文件的名称：%1</translation>
    </message>
</context>
<context>
    <name>Package</name>
    <message>
        <source>its stream is damaged (zlib error %1)</source>
        <translation>其数据流已损坏（zlib 错误 %1）</translation>
    </message>
    <message>
        <source>entry %1</source>
        <translation>条目 %1</translation>
    </message>
    <message>
        <source>%1 MiB</source>
        <translation>%1 MiB</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>loading needs %1 of memory, more than the %2 allowed</source>
        <translation>加载需要 %1 内存，超过了允许的 %2</translation>
    </message>
    <message>
        <source>the entry count</source>
        <translation>条目数</translation>
    </message>
    <message>
        <source>the directory size</source>
        <translation>目录大小</translation>
    </message>
    <message>
        <source>entry %1: its name offset</source>
        <translation>第 %1 个条目的名称偏移</translation>
    </message>
    <message>
        <source>entry %1: its size</source>
        <translation>第 %1 个条目的大小</translation>
    </message>
    <message>
        <source>entry %1: its packed size</source>
        <translation>第 %1 个条目的压缩大小</translation>
    </message>
    <message>
        <source>entry %1: its data offset</source>
        <translation>第 %1 个条目的数据偏移</translation>
    </message>
    <message>
        <source>entry %1: %2</source>
        <translation>第 %1 个条目：%2</translation>
    </message>
    <message>
        <source>not a skin package</source>
        <translation>不是皮肤包</translation>
    </message>
    <message>
        <source>%1 is out of range (its fourth byte is 0x80 or above)</source>
        <translation>%1超出范围（其第四个字节为 0x80 或以上）</translation>
    </message>
    <message>
        <source>the file ends inside %1</source>
        <translation>文件在%1中间结束</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>文件为空</translation>
    </message>
    <message>
        <source>the ID length byte is %1, which is below 2</source>
        <translation>标识长度字节为 %1，小于 2</translation>
    </message>
    <message>
        <source>the file is too short for its header</source>
        <translation>文件太短，容不下其文件头</translation>
    </message>
    <message>
        <source>the file is too short for a directory of %1 entries (%2 bytes needed, %3 present)</source>
        <translation>文件太短，容不下 %1 个条目的目录（需要 %2 字节，实有 %3 字节）</translation>
    </message>
    <message>
        <source>its name lies outside the file</source>
        <translation>其名称位于文件之外</translation>
    </message>
    <message>
        <source>its name runs past the end of the file</source>
        <translation>其名称超出了文件末尾</translation>
    </message>
    <message>
        <source>its data lies outside the file</source>
        <translation>其数据位于文件之外</translation>
    </message>
    <message>
        <source>there is not enough memory to load it</source>
        <translation>内存不足，无法加载</translation>
    </message>
    <message>
        <source>the package ID takes %1 bytes, more than the %2 a package can hold</source>
        <translation>皮肤包标识占 %1 字节，超过了皮肤包能容纳的 %2 字节</translation>
    </message>
    <message>
        <source>the package has more entries than the format can hold</source>
        <translation>皮肤包的条目数超过了该格式能容纳的数量</translation>
    </message>
    <message>
        <source>entry %1: its name takes %2 bytes, more than the %3 allowed</source>
        <translation>第 %1 个条目：其名称占 %2 字节，超过了允许的 %3 字节</translation>
    </message>
    <message>
        <source>entry %1: its size is negative</source>
        <translation>第 %1 个条目：其大小为负数</translation>
    </message>
    <message>
        <source>entry %1: its name is not the one laid out</source>
        <translation>第 %1 个条目：其名称与预先排好的名称长度不符</translation>
    </message>
    <message>
        <source>the name table is too large for the format</source>
        <translation>名称表太大，超出了该格式的容量</translation>
    </message>
    <message>
        <source>entry %1: the package grows beyond the 2 GiB that the format can address</source>
        <translation>第 %1 个条目：皮肤包超出了该格式可寻址的 2 GiB</translation>
    </message>
    <message>
        <source>the package is too large</source>
        <translation>皮肤包太大</translation>
    </message>
    <message>
        <source>there is not enough memory to lay it out</source>
        <translation>内存不足，无法排布皮肤包</translation>
    </message>
</context>
<context>
    <name>PackageFolder</name>
    <message>
        <source>it vanished while the package was built</source>
        <translation>构建包时它消失了</translation>
    </message>
    <message>
        <source>entry %1</source>
        <translation>条目 %1</translation>
    </message>
    <message>
        <source>is not a folder</source>
        <translation>不是文件夹</translation>
    </message>
    <message>
        <source>cannot read the folder</source>
        <translation>无法读取文件夹</translation>
    </message>
    <message>
        <source>the folder is not empty (--force writes into it)</source>
        <translation>文件夹不是空的（使用 --force 可写入其中）</translation>
    </message>
    <message>
        <source>cannot make the folder</source>
        <translation>无法创建文件夹</translation>
    </message>
    <message>
        <source>there is no such folder</source>
        <translation>没有这个文件夹</translation>
    </message>
    <message>
        <source>the folder holds no %1; make it with skntool unpack</source>
        <translation>文件夹中没有 %1；请用 skntool unpack 生成</translation>
    </message>
    <message>
        <source>the text and its %1 zero bytes are longer than an entry can be</source>
        <translation>文本及其 %1 个零字节超出了条目的最大长度</translation>
    </message>
    <message>
        <source>there is not enough memory for the entry</source>
        <translation>内存不足，无法容纳该条目</translation>
    </message>
    <message>
        <source>it is not a file that an earlier unpack wrote and that is unchanged since, so --force does not replace it; move it away or pack the folder first</source>
        <translation>它不是之前解包时写出且此后未改动的文件，因此 --force 不会替换它；请将它移走，或先打包该文件夹</translation>
    </message>
    <message>
        <source>it is not a file that an earlier unpack wrote and that is unchanged since, so --force does not replace it (nor %1 other file); move it away or pack the folder first</source>
        <translation>它不是之前解包时写出且此后未改动的文件，因此 --force 不会替换它（另有 %1 个文件也不会被替换）；请将它移走，或先打包该文件夹</translation>
    </message>
    <message>
        <source>it is not a file that an earlier unpack wrote and that is unchanged since, so --force does not replace it (nor %1 other files); move it away or pack the folder first</source>
        <translation>它不是之前解包时写出且此后未改动的文件，因此 --force 不会替换它（另有 %1 个文件也不会被替换）；请将它移走，或先打包该文件夹</translation>
    </message>
    <message>
        <source>its texts&apos; %1 zero bytes need more memory than there is</source>
        <translation>其文本的 %1 个零字节所需的内存超出了现有内存</translation>
    </message>
</context>
<context>
    <name>PictureCommands</name>
    <message>
        <source>Images (*.png *.bmp *.jpg *.jpeg *.gif)</source>
        <translation>图像 (*.png *.bmp *.jpg *.jpeg *.gif)</translation>
    </message>
    <message>
        <source>All Files (*.*)</source>
        <translation>所有文件 (*.*)</translation>
    </message>
    <message>
        <source>Import Picture</source>
        <translation>导入图片</translation>
    </message>
    <message>
        <source>Replaces the entry %1</source>
        <translation>替换条目 %1</translation>
    </message>
    <message>
        <source>Adds the entry %1</source>
        <translation>添加条目 %1</translation>
    </message>
    <message>
        <source>Import Picture - %1</source>
        <translation>导入图片 - %1</translation>
    </message>
    <message>
        <source>%1 already exists in the package.
Do you want to replace it?</source>
        <translation>%1 已存在于皮肤包中。
要替换它吗？</translation>
    </message>
    <message>
        <source>Browser for Folder</source>
        <translation>浏览文件夹</translation>
    </message>
    <message>
        <source>Exporting pictures</source>
        <translation>正在导出图片</translation>
    </message>
    <message>
        <source>%1 picture exported to
%2</source>
        <translation>已将 %1 张图片导出到
%2</translation>
    </message>
    <message>
        <source>%1 pictures exported to
%2</source>
        <translation>已将 %1 张图片导出到
%2</translation>
    </message>
    <message>
        <source>Kept, since they already exist:</source>
        <translation>已保留（因为它们已存在）：</translation>
    </message>
    <message>
        <source>These pictures could not be exported:</source>
        <translation>以下图片无法导出：</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>正在读取 %1</translation>
    </message>
</context>
<context>
    <name>PictureNames</name>
    <message>
        <source>the entry name &quot;%1&quot; cannot be stored in a package</source>
        <translation>条目名称“%1”无法存入皮肤包</translation>
    </message>
    <message>
        <source>the entry name &quot;%1&quot; is longer than %2 bytes</source>
        <translation>条目名称“%1”超过了 %2 字节</translation>
    </message>
</context>
<context>
    <name>PictureTransfer</name>
    <message>
        <source>entry %1</source>
        <translation>条目 %1</translation>
    </message>
    <message>
        <source>it is not a .B15 or .TGF picture</source>
        <translation>它不是 .B15 或 .TGF 图片</translation>
    </message>
</context>
<context>
    <name>Pictures</name>
    <message>
        <source>the picture size %1 exceeds 32767 pixels</source>
        <translation>图片尺寸 %1 超过了 32767 像素</translation>
    </message>
    <message>
        <source>a picture of %1 pixels needs %2 bytes but has %3</source>
        <translation>%1 像素的图片需要 %2 字节，但只有 %3 字节</translation>
    </message>
    <message>
        <source>there is not enough memory to draw the picture</source>
        <translation>内存不足，无法绘制图片</translation>
    </message>
    <message>
        <source>the picture size %1 x %2 is outside %3 pixels a side</source>
        <translation>图片尺寸 %1 x %2 超出了每边 %3 像素的范围</translation>
    </message>
    <message>
        <source>there is not enough memory for the encoded picture</source>
        <translation>内存不足，无法容纳编码后的图片</translation>
    </message>
    <message>
        <source>the picture size %1 is negative</source>
        <translation>图片尺寸 %1 为负数</translation>
    </message>
    <message>
        <source>there is not enough memory for a picture of %1 pixels</source>
        <translation>内存不足，无法容纳 %1 像素的图片</translation>
    </message>
    <message>
        <source>the picture has %1 bytes, fewer than the 4 of its size header</source>
        <translation>图片只有 %1 字节，少于其尺寸头所需的 4 字节</translation>
    </message>
    <message>
        <source>the picture is %1 pixels, beyond the 16384 pixels a side and 64 megapixels that drawing allows</source>
        <translation>图片为 %1 像素，超出了绘制所允许的每边 16384 像素和 64 兆像素</translation>
    </message>
    <message>
        <source>a picture of %1 pixels is larger than this surface can hold</source>
        <translation>%1 像素的图片超出了该绘图面所能容纳的大小</translation>
    </message>
    <message>
        <source>the position (%1, %2) lies outside the %3 picture</source>
        <translation>位置 (%1, %2) 位于 %3 的图片之外</translation>
    </message>
    <message>
        <source>row %1: %2</source>
        <translation>第 %1 行：%2</translation>
    </message>
    <message>
        <source>the data ends at byte %1 in the middle of the row</source>
        <translation>数据在第 %1 字节处、该行中间结束</translation>
    </message>
    <message>
        <source>run at byte %1 has code %2, above 31</source>
        <translation>第 %1 字节处的像素段代码为 %2，大于 31</translation>
    </message>
    <message>
        <source>a run goes %1 pixels past the end of the picture</source>
        <translation>一个像素段超出图片末尾 %1 个像素</translation>
    </message>
    <message>
        <source>a run of %1 pixels ends after the data, at byte %2 of %3</source>
        <translation>一个 %1 像素的像素段在数据之后结束，位于第 %2 字节（共 %3 字节）</translation>
    </message>
    <message>
        <source>the pixel word at byte %1 has a component above its run&apos;s alpha level %2</source>
        <translation>第 %1 字节处的像素字有一个分量高于其像素段的透明度级别 %2</translation>
    </message>
    <message>
        <source>the picture size %1 is outside 1 to 32767 pixels a side</source>
        <translation>图片尺寸 %1 超出了每边 1 到 32767 像素的范围</translation>
    </message>
    <message>
        <source>a picture of %1 pixels needs at least %2 bytes but has %3</source>
        <translation>%1 像素的图片至少需要 %2 字节，但只有 %3 字节</translation>
    </message>
    <message>
        <source>there is not enough memory to decode a picture of %1 pixels</source>
        <translation>内存不足，无法解码 %1 像素的图片</translation>
    </message>
    <message>
        <source>not enough memory to read the picture</source>
        <translation>内存不足，无法读取图片</translation>
    </message>
    <message>
        <source>there is not enough memory for the picture</source>
        <translation>内存不足，无法容纳该图片</translation>
    </message>
    <message>
        <source>a picture of %1 cannot be scaled down to %2</source>
        <translation>%1 的图片无法缩小到 %2</translation>
    </message>
    <message>
        <source>cannot read the image: %1</source>
        <translation>无法读取图像：%1</translation>
    </message>
    <message>
        <source>there is not enough memory for the image</source>
        <translation>内存不足，无法容纳图像</translation>
    </message>
    <message>
        <source>a picture of %1 x %2 pixels is empty; a PNG cannot hold it</source>
        <translation>%1 x %2 像素的图片是空的；PNG 无法容纳它</translation>
    </message>
    <message>
        <source>there is not enough memory for the PNG image</source>
        <translation>内存不足，无法容纳 PNG 图像</translation>
    </message>
    <message>
        <source>cannot make the PNG: %1</source>
        <translation>无法生成 PNG：%1</translation>
    </message>
    <message>
        <source>Unsupported image format</source>
        <translation>不支持的图像格式</translation>
    </message>
</context>
<context>
    <name>PngLibrary</name>
    <message>
        <source>the file ends early</source>
        <translation>文件过早结束</translation>
    </message>
    <message>
        <source>the pixels do not come out as RGBA</source>
        <translation>像素无法转换为 RGBA</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>Not a PNG file</source>
        <translation>不是 PNG 文件</translation>
    </message>
    <message>
        <source>PNG file corrupted by ASCII conversion</source>
        <translation>PNG 文件已被 ASCII 转换损坏</translation>
    </message>
    <message>
        <source>CRC error</source>
        <translation>校验和错误</translation>
    </message>
    <message>
        <source>unhandled critical chunk</source>
        <translation>无法处理的关键数据块</translation>
    </message>
    <message>
        <source>Invalid IHDR data</source>
        <translation>IHDR 数据无效</translation>
    </message>
    <message>
        <source>bad adaptive filter value</source>
        <translation>自适应过滤值无效</translation>
    </message>
    <message>
        <source>Not enough image data</source>
        <translation>图像数据不足</translation>
    </message>
    <message>
        <source>Too much image data</source>
        <translation>图像数据过多</translation>
    </message>
    <message>
        <source>Missing IHDR before IDAT</source>
        <translation>IDAT 之前缺少 IHDR</translation>
    </message>
    <message>
        <source>Missing PLTE before IDAT</source>
        <translation>IDAT 之前缺少 PLTE</translation>
    </message>
    <message>
        <source>missing IHDR</source>
        <translation>缺少 IHDR</translation>
    </message>
    <message>
        <source>out of place</source>
        <translation>位置不对</translation>
    </message>
    <message>
        <source>invalid</source>
        <translation>无效</translation>
    </message>
    <message>
        <source>duplicate</source>
        <translation>重复</translation>
    </message>
    <message>
        <source>too large to fit in memory</source>
        <translation>太大，内存放不下</translation>
    </message>
    <message>
        <source>chunk data is too large</source>
        <translation>数据块太大</translation>
    </message>
    <message>
        <source>PNG unsigned integer out of range</source>
        <translation>PNG 无符号整数超出范围</translation>
    </message>
    <message>
        <source>Invalid palette length</source>
        <translation>调色板长度无效</translation>
    </message>
    <message>
        <source>damaged LZ stream</source>
        <translation>压缩数据流已损坏</translation>
    </message>
    <message>
        <source>unexpected end of LZ stream</source>
        <translation>压缩数据流意外结束</translation>
    </message>
    <message>
        <source>missing LZ dictionary</source>
        <translation>缺少压缩字典</translation>
    </message>
    <message>
        <source>insufficient memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>zlib IO error</source>
        <translation>zlib 输入/输出错误</translation>
    </message>
    <message>
        <source>bad parameters to zlib</source>
        <translation>传给 zlib 的参数有误</translation>
    </message>
    <message>
        <source>unsupported zlib version</source>
        <translation>不支持的 zlib 版本</translation>
    </message>
    <message>
        <source>unexpected zlib return code</source>
        <translation>意外的 zlib 返回值</translation>
    </message>
    <message>
        <source>incorrect header check</source>
        <translation>数据头校验错误</translation>
    </message>
    <message>
        <source>unknown compression method</source>
        <translation>未知的压缩方法</translation>
    </message>
    <message>
        <source>invalid window size</source>
        <translation>窗口大小无效</translation>
    </message>
    <message>
        <source>invalid block type</source>
        <translation>数据块类型无效</translation>
    </message>
    <message>
        <source>invalid stored block lengths</source>
        <translation>存储块长度无效</translation>
    </message>
    <message>
        <source>too many length or distance symbols</source>
        <translation>长度或距离符号过多</translation>
    </message>
    <message>
        <source>invalid code lengths set</source>
        <translation>编码长度集无效</translation>
    </message>
    <message>
        <source>invalid bit length repeat</source>
        <translation>位长度重复无效</translation>
    </message>
    <message>
        <source>invalid literal/lengths set</source>
        <translation>字面量/长度集无效</translation>
    </message>
    <message>
        <source>invalid distances set</source>
        <translation>距离集无效</translation>
    </message>
    <message>
        <source>invalid literal/length code</source>
        <translation>字面量/长度编码无效</translation>
    </message>
    <message>
        <source>invalid distance code</source>
        <translation>距离编码无效</translation>
    </message>
    <message>
        <source>invalid distance too far back</source>
        <translation>距离过远，无效</translation>
    </message>
    <message>
        <source>incorrect data check</source>
        <translation>数据校验错误</translation>
    </message>
    <message>
        <source>incorrect length check</source>
        <translation>长度校验错误</translation>
    </message>
    <message>
        <source>the PNG data is damaged</source>
        <translation>PNG 数据已损坏</translation>
    </message>
    <message>
        <source>%1 chunk: %2</source>
        <translation>%1 数据块：%2</translation>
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
    <name>SystemError</name>
    <message>
        <source>Operation not permitted</source>
        <translation>不允许的操作</translation>
    </message>
    <message>
        <source>No such file or directory</source>
        <translation>没有那个文件或目录</translation>
    </message>
    <message>
        <source>Interrupted system call</source>
        <translation>被中断的系统调用</translation>
    </message>
    <message>
        <source>Input/output error</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>No such device or address</source>
        <translation>没有那个设备或地址</translation>
    </message>
    <message>
        <source>Argument list too long</source>
        <translation>参数列表过长</translation>
    </message>
    <message>
        <source>Exec format error</source>
        <translation>可执行文件格式错误</translation>
    </message>
    <message>
        <source>Bad file descriptor</source>
        <translation>错误的文件描述符</translation>
    </message>
    <message>
        <source>No child processes</source>
        <translation>没有子进程</translation>
    </message>
    <message>
        <source>Resource temporarily unavailable</source>
        <translation>资源暂时不可用</translation>
    </message>
    <message>
        <source>Cannot allocate memory</source>
        <translation>无法分配内存</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>权限不够</translation>
    </message>
    <message>
        <source>Device or resource busy</source>
        <translation>设备或资源忙</translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>Invalid cross-device link</source>
        <translation>无效的跨设备链接</translation>
    </message>
    <message>
        <source>No such device</source>
        <translation>没有那个设备</translation>
    </message>
    <message>
        <source>Not a directory</source>
        <translation>不是目录</translation>
    </message>
    <message>
        <source>Is a directory</source>
        <translation>是一个目录</translation>
    </message>
    <message>
        <source>Invalid argument</source>
        <translation>无效的参数</translation>
    </message>
    <message>
        <source>Too many open files in system</source>
        <translation>系统中打开的文件过多</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>打开的文件过多</translation>
    </message>
    <message>
        <source>Inappropriate ioctl for device</source>
        <translation>对设备不适当的输入输出控制操作</translation>
    </message>
    <message>
        <source>Text file busy</source>
        <translation>文本文件忙</translation>
    </message>
    <message>
        <source>File too large</source>
        <translation>文件过大</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>设备上没有空间</translation>
    </message>
    <message>
        <source>Illegal seek</source>
        <translation>非法的定位操作</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>Too many links</source>
        <translation>过多的链接</translation>
    </message>
    <message>
        <source>Broken pipe</source>
        <translation>断开的管道</translation>
    </message>
    <message>
        <source>Numerical result out of range</source>
        <translation>数值结果超出范围</translation>
    </message>
    <message>
        <source>Resource deadlock avoided</source>
        <translation>已避免资源死锁</translation>
    </message>
    <message>
        <source>File name too long</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>No locks available</source>
        <translation>没有可用的锁</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>函数未实现</translation>
    </message>
    <message>
        <source>Directory not empty</source>
        <translation>目录非空</translation>
    </message>
    <message>
        <source>Too many levels of symbolic links</source>
        <translation>符号链接的层数过多</translation>
    </message>
    <message>
        <source>Value too large for defined data type</source>
        <translation>对已定义的数据类型来说值过大</translation>
    </message>
    <message>
        <source>Invalid or incomplete multibyte or wide character</source>
        <translation>无效或不完整的多字节字符或宽字符</translation>
    </message>
    <message>
        <source>Operation not supported</source>
        <translation>不支持的操作</translation>
    </message>
    <message>
        <source>Stale file handle</source>
        <translation>过旧的文件句柄</translation>
    </message>
    <message>
        <source>Disk quota exceeded</source>
        <translation>超出磁盘限额</translation>
    </message>
    <message>
        <source>Operation canceled</source>
        <translation>操作已取消</translation>
    </message>
    <message>
        <source>Structure needs cleaning</source>
        <translation>结构需要清理</translation>
    </message>
    <message>
        <source>Remote I/O error</source>
        <translation>远程输入/输出错误</translation>
    </message>
    <message>
        <source>No medium found</source>
        <translation>找不到介质</translation>
    </message>
    <message>
        <source>Wrong medium type</source>
        <translation>错误的介质类型</translation>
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
    <name>ViewerDispatch</name>
    <message>
        <source>The entry &quot;%1&quot; cannot be shown: %2.</source>
        <translation>无法显示条目“%1”：%2。</translation>
    </message>
    <message>
        <source>The picture &quot;%1&quot; cannot be shown in full: %2.</source>
        <translation>图片“%1”无法完整显示：%2。</translation>
    </message>
</context>
<context>
    <name>skn::ExternalEditor</name>
    <message>
        <source>cannot make a private folder for the file</source>
        <translation>无法为该文件创建私有文件夹</translation>
    </message>
    <message>
        <source>cannot make the folder</source>
        <translation>无法创建该文件夹</translation>
    </message>
    <message>
        <source>no program on this desktop opens the file</source>
        <translation>此桌面上没有可以打开该文件的程序</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>打开方式</translation>
    </message>
    <message>
        <source>Program to open the file with (its path comes last):</source>
        <translation>用来打开该文件的程序（文件路径放在最后）：</translation>
    </message>
    <message>
        <source>cannot start the program</source>
        <translation>无法启动该程序</translation>
    </message>
    <message>
        <source>%1 is no longer in the package.</source>
        <translation>%1 已不在包中。</translation>
    </message>
    <message>
        <source>%1 was changed in another program.
Do you want to update it in the package?</source>
        <translation>%1 已在另一个程序中被修改。
是否要在包中更新它？</translation>
    </message>
    <message>
        <source>The files that the package did not take back stay in %1, where other programs may still save them; remove the folder when you no longer need it.</source>
        <translation>包未取回的文件保留在 %1 中，其他程序仍可能保存到那里；不再需要时请删除该文件夹。</translation>
    </message>
    <message>
        <source>Other...</source>
        <translation>其他程序...</translation>
    </message>
    <message>
        <source>Open %1 with:</source>
        <translation>用以下程序打开 %1：</translation>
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
        <source>The package has changed; it is checked again.</source>
        <translation>皮肤包已更改，正在重新检查。</translation>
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
    <name>skn::ImageViewer</name>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1: not decoded</source>
        <translation>%1：未解码</translation>
    </message>
    <message>
        <source>%1: transparent</source>
        <translation>%1：透明</translation>
    </message>
    <message>
        <source>%1: R %2, G %3, B %4: %5</source>
        <translation>%1：红 %2，绿 %3，蓝 %4：%5</translation>
    </message>
    <message>
        <source>%1: R %2, G %3, B %4, opacity %5: %6, run code %7</source>
        <translation>%1：红 %2，绿 %3，蓝 %4，不透明度 %5：%6，游程代码 %7</translation>
    </message>
    <message>
        <source>Zoom: %1%</source>
        <translation>缩放：%1%</translation>
    </message>
    <message>
        <source>Image Viewer</source>
        <translation>图片查看器</translation>
    </message>
    <message>
        <source>Background Colour</source>
        <translation>背景颜色</translation>
    </message>
    <message>
        <source>Zoom &amp;In	Ctrl++</source>
        <translation>放大(&amp;I)	Ctrl++</translation>
    </message>
    <message>
        <source>Zoom &amp;Out	Ctrl+-</source>
        <translation>缩小(&amp;O)	Ctrl+-</translation>
    </message>
    <message>
        <source>&amp;Actual Size	Ctrl+0</source>
        <translation>实际大小(&amp;A)	Ctrl+0</translation>
    </message>
    <message>
        <source>&amp;Background</source>
        <translation>背景(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;Default</source>
        <translation>默认(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;Checkerboard</source>
        <translation>棋盘格(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Black</source>
        <translation>黑色(&amp;B)</translation>
    </message>
    <message>
        <source>&amp;White</source>
        <translation>白色(&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Other Colour...</source>
        <translation>其他颜色(&amp;O)...</translation>
    </message>
    <message>
        <source>&amp;Save as PNG...</source>
        <translation>另存为 PNG(&amp;S)...</translation>
    </message>
    <message>
        <source>&amp;Copy	Ctrl+C</source>
        <translation>复制(&amp;C)	Ctrl+C</translation>
    </message>
    <message>
        <source>the picture has no pixels</source>
        <translation>该图片没有像素</translation>
    </message>
    <message>
        <source>The picture cannot be saved: %1.</source>
        <translation>无法保存图片：%1。</translation>
    </message>
    <message>
        <source>Save as PNG</source>
        <translation>另存为 PNG</translation>
    </message>
    <message>
        <source>PNG Images (*.png)</source>
        <translation>PNG 图像 (*.png)</translation>
    </message>
    <message>
        <source>The picture cannot be copied: %1.</source>
        <translation>无法复制图片：%1。</translation>
    </message>
    <message>
        <source>The picture cannot be copied: there is not enough memory.</source>
        <translation>无法复制图片：内存不足。</translation>
    </message>
</context>
<context>
    <name>skn::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>新建(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>打开(&amp;O)...</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>保存(&amp;S)</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>另存为(&amp;A)...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>P&amp;roperties</source>
        <translation>属性(&amp;R)</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>退出(&amp;X)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Insert File</source>
        <translation>插入文件(&amp;I)</translation>
    </message>
    <message>
        <source>E&amp;xtract...</source>
        <translation>提取(&amp;X)...</translation>
    </message>
    <message>
        <source>De&amp;lete</source>
        <translation>删除(&amp;L)</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>关于(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>查看(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Edit Text...</source>
        <translation>编辑文本(&amp;E)...</translation>
    </message>
    <message>
        <source>Re&amp;name</source>
        <translation>重命名(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Replace...</source>
        <translation>替换(&amp;R)...</translation>
    </message>
    <message>
        <source>Import &amp;Picture...</source>
        <translation>导入图片(&amp;P)...</translation>
    </message>
    <message>
        <source>Export as PN&amp;G...</source>
        <translation>导出为 PNG(&amp;G)...</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>删除(&amp;D)</translation>
    </message>
    <message>
        <source>Chec&amp;k Package</source>
        <translation>检查皮肤包(&amp;K)</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>Red&amp;o</source>
        <translation>重做(&amp;O)</translation>
    </message>
    <message>
        <source>Edit in Ex&amp;ternal Program</source>
        <translation>在外部程序中编辑(&amp;T)</translation>
    </message>
    <message>
        <source>Open &amp;With...</source>
        <translation>打开方式(&amp;W)...</translation>
    </message>
    <message>
        <source>Checking the package</source>
        <translation>正在检查包</translation>
    </message>
</context>
<context>
    <name>skn::PicturePreviewDialog</name>
    <message>
        <source>not encoded yet</source>
        <translation>尚未编码</translation>
    </message>
    <message>
        <source>&amp;B15</source>
        <translation>&amp;B15</translation>
    </message>
    <message>
        <source>&amp;TGF</source>
        <translation>&amp;TGF</translation>
    </message>
    <message>
        <source>&amp;Dither</source>
        <translation>抖动(&amp;D)</translation>
    </message>
    <message>
        <source>Import Picture</source>
        <translation>导入图片</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>源图像</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>&amp;Zoom:</source>
        <translation>缩放(&amp;Z)：</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>格式：</translation>
    </message>
    <message>
        <source>Matte Colour</source>
        <translation>底色</translation>
    </message>
    <message>
        <source>%1; not drawn: %2</source>
        <translation>%1；未绘制：%2</translation>
    </message>
    <message>
        <source>&amp;Matte %1...</source>
        <translation>底色 %1(&amp;M)...</translation>
    </message>
</context>
<context>
    <name>skn::PictureView</name>
    <message>
        <source>the picture size %1 x %2 is negative</source>
        <translation>图片尺寸 %1 x %2 为负数</translation>
    </message>
    <message>
        <source>there is not enough memory for a picture of %1 x %2 pixels</source>
        <translation>内存不足，无法容纳 %1 x %2 像素的图片</translation>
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
        <translation>条目数：</translation>
    </message>
    <message>
        <source>file(s)</source>
        <translation>个</translation>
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
        <source>The Skin File ID cannot be stored in the package.
%1</source>
        <translation>皮肤文件 ID 无法存入皮肤包。
%1</translation>
    </message>
    <message>
        <source>The Skin File ID is too long: it takes %1 bytes, and a package can hold at most %2.</source>
        <translation>皮肤文件 ID 太长：它占 %1 字节，而皮肤包最多只能容纳 %2 字节。</translation>
    </message>
</context>
<context>
    <name>skn::TextEditor</name>
    <message>
        <source>Go to &amp;line:</source>
        <translation>转到行(&amp;L)：</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Save to Package</source>
        <translation>保存到包(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>编辑(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>撤销(&amp;U)</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>重做(&amp;R)</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>剪切(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>复制(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>粘贴(&amp;P)</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>全选(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>查找(&amp;F)...</translation>
    </message>
    <message>
        <source>Find &amp;Next</source>
        <translation>查找下一个(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Go to Line...</source>
        <translation>转到行(&amp;G)...</translation>
    </message>
    <message>
        <source>Ln %1, Col %2</source>
        <translation>第 %1 行，第 %2 列</translation>
    </message>
    <message>
        <source>UTF-8</source>
        <translation>UTF-8</translation>
    </message>
    <message>
        <source>GBK</source>
        <translation>GBK</translation>
    </message>
    <message>
        <source>CR LF</source>
        <translation>CR LF</translation>
    </message>
    <message>
        <source>LF</source>
        <translation>LF</translation>
    </message>
    <message>
        <source>CR</source>
        <translation>CR</translation>
    </message>
    <message>
        <source>&amp;Find:</source>
        <translation>查找(&amp;F)：</translation>
    </message>
    <message>
        <source>Not found</source>
        <translation>未找到</translation>
    </message>
    <message>
        <source>Do you want to save the changes to %1?</source>
        <translation>要保存对 %1 的更改吗？</translation>
    </message>
    <message>
        <source>The text &quot;%1&quot; cannot be saved: %2.</source>
        <translation>无法保存文本“%1”：%2。</translation>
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
