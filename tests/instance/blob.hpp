#pragma once
// The bytes files.mjs serves at /blob/<size>/<name>: "<name>\n" repeated and cut to size.

#include <string>

namespace vantor::test {

inline std::string blob_bytes(std::size_t size, const std::string& name) {
  std::string unit = name + "\n";
  std::string out;
  out.reserve(size);
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

}  // namespace vantor::test
