#pragma once

#include <string>

namespace skn::test {

// "[主题]\r\n名称=千鸟" in the package code page and in UTF-8: a text that external editing and
// unpack hand over as UTF-8 and take back exact.
inline const std::string kGbkText = "[\xd6\xf7\xcc\xe2]\r\n\xc3\xfb\xb3\xc6=\xc7\xa7\xc4\xf1";
inline const std::string kUtf8Text =
    "[\xe4\xb8\xbb\xe9\xa2\x98]\r\n\xe5\x90\x8d\xe7\xa7\xb0=\xe5\x8d\x83\xe9\xb8\x9f";

}  // namespace skn::test
