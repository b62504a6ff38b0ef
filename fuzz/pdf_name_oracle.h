#pragma once

#include <string>
#include <string_view>

// Whether a listing should take `name` as a PDF: a ".pdf" extension in any case, after at least
// one other character. Written apart from the commands' own check, so the targets test it.
inline bool named_pdf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "pdf";
}
