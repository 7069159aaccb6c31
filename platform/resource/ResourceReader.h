#pragma once

#include "runtime/String.h"

#include <cstddef>
#include <functional>
#include <vector>

// The seam through which images and sounds reach their files: given a data file name ('\' or '/'
// separating folders), fills the bytes and returns true, or returns false when the file cannot be
// read. The engine's file access (which unscrambles installed files) plugs in here; tests and
// development runs use PlainFileReader.
using ResourceReader = std::function<bool(const String& name, std::vector<unsigned char>& bytes)>;

// The largest resource file read whole into memory (images, sounds, music): 256 MiB.
constexpr size_t kMaxResourceBytes = size_t(256) << 20;

// Reads plain files below a root folder ("" for the working directory), '\' taken as '/'.
ResourceReader PlainFileReader(const String& root);

// Reads one plain file by path into bytes, refusing files above maxBytes; false when it cannot.
bool ReadPlainFile(const String& path, std::vector<unsigned char>& bytes, size_t maxBytes = kMaxResourceBytes);
