// What a failed row tells the user: the reason a conversion job gave for failing, put in the
// user's words where the program knows them, with the job's own message after them.
#pragma once

#include <string>

// "不是 HEIF 文件", "文件已损坏", "图片过大" or "无法写入输出目录", then a line break and the
// job's message; only the message when it fits none of them; a general line when there is none.
std::wstring FailureToolTip(const std::string& reason);
