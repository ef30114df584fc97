#pragma once

#include <string>

namespace morvik::lsp {

// The path of a file: URI ("file:///home/a/b%20c.txt" is "/home/a/b c.txt"); empty for
// any other scheme, or a URI that does not decode.
std::string pathOfUri(const std::string &uri);

} // namespace morvik::lsp
