// The desktop program's texts for users, in one place: the fixed texts of the dialogs and
// messages, and the ones this program adds. C++ only; texts the resource compiler also reads stay
// in resource.h and are given their typed names here. Grouped by where they appear. The command
// line's English texts live in cli/.
#ifndef FERROBOX_RESOURCES_TEXTS_H_
#define FERROBOX_RESOURCES_TEXTS_H_

#include "resources/resource.h"

namespace texts {

// The dialogs' font, by its Chinese family name (after "SimSun", which is the same font).
inline constexpr char16_t kDialogFontFamily[] = u"宋体";

// The file list's column headings.
inline constexpr char16_t kNameHeading[] = u"文件名";
inline constexpr char16_t kSizeHeading[] = u"文件大小";
inline constexpr char16_t kDateHeading[] = u"修改日期";

// After the exact size in a row's tooltip: "12,582,914 字节".
inline constexpr char16_t kBytesSuffix[] = u" 字节";

// Why a file starts unticked, in its row's tooltip.
inline constexpr char16_t kBuildArtefactBefore[] = u"生成文件（含有“";  // + the folder's name
inline constexpr char16_t kBuildArtefactAfter[] = u"”）";
inline constexpr char16_t kIgnoreLineBefore[] = u" 第";  // after ".ferroboxignore", + the number
inline constexpr char16_t kIgnoreLineAfter[] = u"行";
inline constexpr char16_t kEarlierPackage[] = u"以前生成的插件包";
inline constexpr char16_t kSuspectedSecret[] = u"疑似机密文件：";  // + one of the kinds below
inline constexpr char16_t kSecretPrivateKey[] = u"私钥";
inline constexpr char16_t kSecretKeyStore[] = u"证书密钥库";
inline constexpr char16_t kSecretEnvironment[] = u"环境变量文件";
inline constexpr char16_t kSecretCredentials[] = u"含有密码或令牌的配置文件";
inline constexpr char16_t kWindowsCannotUnpack[] = u"在 Windows 上无法解压：";  // + why, below
inline constexpr char16_t kOutsideLink[] = u"链接到插件文件夹以外：";           // + the target

// Why Windows cannot unpack a name: in the tooltip above and in the packer's refusal.
inline constexpr char16_t kCaseClashBefore[] = u"与 ";  // + the other name
inline constexpr char16_t kCaseClashAfter[] = u" 仅大小写不同";
inline constexpr char16_t kReservedName[] = u"含设备保留名";
inline constexpr char16_t kTrailingDotOrSpace[] = u"以句点或空格结尾";
inline constexpr char16_t kForbiddenCharacter[] = u"含 Windows 不允许的字符";

// Why a line of .ferroboxignore, or the file itself, cannot be used.
inline constexpr char16_t kIgnoreNotUtf8[] = u"不是 UTF-8 文本";
inline constexpr char16_t kIgnoreNothingToMatch[] = u"没有可匹配的名字";
inline constexpr char16_t kIgnoreEmptyComponent[] = u"路径中有空的部分（“//”）";
inline constexpr char16_t kIgnoreLoneBackslash[] = u"行末的反斜杠后面没有字符";
inline constexpr char16_t kIgnoreOpenBracket[] = u"“[”没有对应的“]”";
inline constexpr char16_t kIgnoreTooLong[] = u"规则太长";
inline constexpr char16_t kIgnoreAllowWithoutReason[] = u"!allow-secret 行缺少“# 原因”";
inline constexpr char16_t kIgnoreUnreadable[] = u"无法读取";
inline constexpr char16_t kIgnoreTooLarge[] = u"文件太大";
inline constexpr char16_t kIgnoreNotAFile[] = u"不是普通文件";

// The main dialog's status line under the list: the listing under way, then what it left out.
inline constexpr char16_t kListingBefore[] = u"正在列出文件: 已找到 ";  // + the count
inline constexpr char16_t kListingAfter[] = u" 个";
inline constexpr char16_t kListingThenPack[] = u"，列完后打包";
inline constexpr char16_t kListingStop[] = u"（按 Esc 停止）";
inline constexpr char16_t kOmittedIntro[] = u"未列出: ";
inline constexpr char16_t kOmittedSeparator[] = u", ";
inline constexpr char16_t kOmittedTooLong[] = u"名称过长 ";        // + the count
inline constexpr char16_t kOmittedBackslash[] = u"名称含反斜杠 ";  // + the count
inline constexpr char16_t kOmittedRevisited[] = u"重复的文件夹 ";  // + the count
inline constexpr char16_t kOmittedPastLimitBefore[] = u"第 ";      // + the row limit
inline constexpr char16_t kOmittedPastLimitAfter[] = u" 个以后的文件";
inline constexpr char16_t kOmittedAbandoned[] = u"停止列出以后的文件";
inline constexpr char16_t kOmittedAllBefore[] = u"全部文件（无法读取插件文件夹：";  // + why
inline constexpr char16_t kOmittedAllAfter[] = u"）";
inline constexpr char16_t kOmittedFolderBefore[] = u"无法读取的文件夹 ";  // + the folder
inline constexpr char16_t kOmittedFolderMiddle[] = u" 及其后的文件（";    // + why
inline constexpr char16_t kOmittedFolderAfter[] = u"）";
inline constexpr char16_t kIgnoreProblemsSeparator[] = u"; ";
inline constexpr char16_t kIgnoreProblemsIntro[] = u".ferroboxignore ";
inline constexpr char16_t kIgnoreProblemLineBefore[] = u"第 ";  // + the first line's number
inline constexpr char16_t kIgnoreProblemLineAfter[] = u" 行";
inline constexpr char16_t kIgnoreProblemFile[] = u"文件";
inline constexpr char16_t kIgnoreProblemUnusable[] = u"无法使用";
inline constexpr char16_t kIgnoreProblemCountBefore[] = u"（共 ";  // + the count
inline constexpr char16_t kIgnoreProblemCountAfter[] = u" 处）";
inline constexpr char16_t kWindowsNamesCount[] = u" 个文件名在 Windows 上无法解压";  // after N

// The save dialog of the pack command.
inline constexpr char16_t kPackageFilterDescription[] = u"" TEXT_PACKAGE_FILTER_DESCRIPTION;
inline constexpr char16_t kPackageFilterPattern[] = u"" TEXT_PACKAGE_FILTER_PATTERN;

// The progress dialog: elapsed time, outcome, its button.
inline constexpr char16_t kElapsedFormat[] = u"" TEXT_ELAPSED_FORMAT;
inline constexpr char16_t kSuccessFormat[] = u"" TEXT_SUCCESS_FORMAT;
inline constexpr char16_t kFailurePrefix[] = u"" TEXT_FAILURE_PREFIX;
inline constexpr char16_t kCloseButtonText[] = u"" TEXT_CLOSE_BUTTON;
inline constexpr char16_t kThreadFailurePrefix[] = u"" TEXT_THREAD_FAILURE_PREFIX;
// After the success text when ticked files were left out: "，N个文件未打包：a.txt、b.txt…".
inline constexpr char16_t kLeftOutBefore[] = u"，";  // + N
inline constexpr char16_t kLeftOutFormat[] = u"" TEXT_LEFT_OUT_FORMAT;
inline constexpr char16_t kLeftOutSeparator[] = u"、";
inline constexpr char16_t kLeftOutMore[] = u"…";

// The descriptor's failures, as the packer reports them.
inline constexpr char16_t kDescriptorLacksId[] = u"配置文件的property节点缺少id属性或属性值为空！";
inline constexpr char16_t kDescriptorLacksVersion[] =
    u"配置文件的property节点缺少version属性或属性值为空！";
inline constexpr char16_t kDescriptorLacksType[] =
    u"配置文件的property节点缺少type属性或属性值为空！";
inline constexpr char16_t kDescriptorLacksName[] =
    u"配置文件的property节点缺少name属性或属性值为空！";
inline constexpr char16_t kDescriptorReadError[] = u"配置文件读取错误，请检查配置文件格式";
inline constexpr char16_t kDescriptorUnknownEncoding[] = u"配置文件的编码无法识别：";  // + its name
inline constexpr char16_t kDescriptorNameCut[] = u"…";  // after an encoding's name cut short
inline constexpr char16_t kDescriptorRootError[] =
    u"配置文件根目录错误，请用qbnplugin标记节点作为根目录！";

// The packer's failures (after the progress dialog's failure prefix) and its left-out reasons.
inline constexpr char16_t kNoDescriptor[] = u"没有找到插件的配置文件！";
inline constexpr char16_t kNoFolder[] = u"没有指定插件文件夹！";
inline constexpr char16_t kFolderNotAbsolute[] = u"插件文件夹不是完整路径：";
inline constexpr char16_t kFolderMissing[] = u"插件文件夹不存在：";
inline constexpr char16_t kPackageNotAbsolute[] = u"打包文件不是完整路径：";
inline constexpr char16_t kCannotWritePackage[] = u"无法写入打包文件";
inline constexpr char16_t kCannotSavePackage[] = u"无法保存打包文件";
inline constexpr char16_t kCannotReadDescriptor[] = u"无法读取插件的配置文件：";
inline constexpr char16_t kDescriptorEntryFailed[] = u"插件的配置文件没能写入打包文件";
inline constexpr char16_t kCancelled[] = u"打包已取消。";
inline constexpr char16_t kFolderNamedLikeDescriptor[] =
    u"插件文件夹与打包文件中的配置文件同名"
    u"（" DESCRIPTOR_ENTRY_NAME u"），打包文件将无法解开，请将文件夹改名";
inline constexpr char16_t kSameNameAsDescriptor[] =
    u"与打包文件中的配置文件" DESCRIPTOR_ENTRY_NAME u"同名";
inline constexpr char16_t kWindowsNames[] =
    u"以下文件在 Windows 上解压时会丢失或出错，请改名或取消勾选：";
inline constexpr char16_t kWindowsNameSeparator[] = u"、";
inline constexpr char16_t kWindowsNameBefore[] = u"（";  // + why, after the name
inline constexpr char16_t kWindowsNameAfter[] = u"）";
inline constexpr char16_t kIgnoreFileBefore[] = u"（";  // after ".ferroboxignore", + the problem
inline constexpr char16_t kIgnoreFileUnusable[] =
    u"）无法使用，不知哪些文件不该打包，请修正或删除它";
inline constexpr char16_t kDestinationIsSource[] = u"打包文件不能是插件自己的文件";
inline constexpr char16_t kChooseAnotherPath[] = u"，请另选打包文件的位置";
inline constexpr char16_t kBadSourceDateEpoch[] = u"环境变量 SOURCE_DATE_EPOCH 不是有效的时间：";
inline constexpr char16_t kColon[] = u"：";  // between a text and the path or reason it names

// The main dialog's status line and the progress dialog's bar.
// Below the bar, each %s a number or a size: "已打包 12 / 345 个文件，3.2 MB / 318 MB".
inline constexpr char16_t kPackedCountsFormat[] = u"已打包 %s / %s 个文件，%s / %s";
// After the counts once the job has run a few seconds.
inline constexpr char16_t kTimeLeftFormat[] = u"，剩余约 %d 秒";
// Below the list after a listing, kept current as ticks change: "共 55013 个文件，已勾选 5005 个，
// 318 MB".
inline constexpr char16_t kListCountsFormat[] = u"共 %s 个文件，已勾选 %s 个，%s";
// The descriptor the pack will use, by its relative name; or that no ticked file qualifies.
inline constexpr char16_t kDescriptorIs[] = u"配置文件：";
inline constexpr char16_t kNoDescriptorTicked[] =
    u"没有勾选的配置文件：配置文件的名称含三个“.”并以“.xml”结尾，如 demo.plugin.info.xml";
// The focused row's reason for starting unticked follows its name and this.
inline constexpr char16_t kReasonAfterName[] = u"：";
// The folder in the box, as listed, cannot be listed.
inline constexpr char16_t kListedFolderMissing[] = u"文件夹不存在：";
inline constexpr char16_t kListedNotAFolder[] = u"不是文件夹：";
// After a pack that succeeded, where the package went.
inline constexpr char16_t kPackageSavedTo[] = u"已保存到：";

// The packer's messages about the package file and its entries: why the ZIP writer failed
// ("<what>：<why>" or "<what><entry name>"), and why a listed file was left out or could not be
// read when the system does not say.
inline constexpr char16_t kWritingFailed[] = u"写入失败：";
inline constexpr char16_t kReadingFailed[] = u"读取失败：";
inline constexpr char16_t kChangedWhilePacked[] = u"文件在打包时被改动：";
inline constexpr char16_t kEarlierPackageChanged[] =
    u"旧的包在打包时被改动或无法读取，请再打包一次：";
inline constexpr char16_t kUnreadableFolder[] = u"是无法读取的文件夹";
inline constexpr char16_t kReplacedSinceListed[] = u"列出后被换成了另一个文件";
inline constexpr char16_t kNotRegularFile[] = u"不是普通文件";

// A credential in a file's content fails the pack: "“web\\a.js”第 3 行含有 GitHub 令牌" and the
// way out. The kinds in catalogue::CredentialKind's order.
inline constexpr const char16_t* kCredentialKinds[] = {
    u"PEM 私钥",        u"OpenSSH 私钥", u"PGP 私钥",   u"PuTTY 私钥", u"AWS 访问密钥及其密钥",
    u"GitHub 令牌",     u"GitLab 令牌",  u"Slack 令牌", u"npm 令牌",   u"PyPI 令牌",
    u"Google API 密钥", u"网址中的密码"};
inline constexpr char16_t kSecretFoundBefore[] = u"“";            // + the file's name
inline constexpr char16_t kSecretFoundLine[] = u"”第 ";           // + the line's number
inline constexpr char16_t kSecretFoundKind[] = u" 行含有";        // + the kind
inline constexpr char16_t kSecretFoundMoreBefore[] = u"（另有 ";  // + how many more findings
inline constexpr char16_t kSecretFoundMoreAfter[] = u" 处）";
inline constexpr char16_t kSecretFoundAfter[] =
    u"，包中不应带有凭据，未生成安装包。若确需带上，请在列表中亲手勾选该文件，"
    u"或在 .ferroboxignore 中写一行“!allow-secret 文件名 # 原因”。";

}  // namespace texts

#endif  // FERROBOX_RESOURCES_TEXTS_H_
