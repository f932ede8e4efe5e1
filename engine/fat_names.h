// Output names that FAT, exFAT and NTFS can hold: the mapping of an input
// name to such a name, and which of a folder's inputs keeps a mapped name
// that several of them share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/name_rule.h"

namespace korvane {

// The name `component` (one name, no separator in it) as FAT, exFAT and NTFS
// accept it:
// - each of " * : < > ? \ | and each ASCII control character (0x00 to 0x1F
//   and 0x7F) becomes "_";
// - trailing dots and blanks go;
// - when the part before the first dot is a reserved device name (CON, PRN,
//   AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case), "_" is put after
//   that part: "CON.flac" gives "CON_.flac", "nul" gives "nul_";
// - a name that this leaves empty ("...", "  ") becomes "_";
// applied again until nothing changes, so FatName(FatName(x)) == FatName(x).
// Only those bytes are touched: every byte from 0x80 up passes as it is, so
// a multi-byte UTF-8 sequence stays whole (and a byte that is no UTF-8, which
// a Linux name may hold, stays too). A name that needs no change comes back
// unchanged. "." and ".." are not names and are not given.
std::string FatName(std::string_view component);

// `relative` (names separated by the system's separator, "/" or "\", no
// leading or trailing separator) with every name mapped by FatName; the
// empty text stays empty. On POSIX systems a "\" inside a name is no
// separator and becomes "_".
std::string FatRelativePath(std::string_view relative);

// One entry of a folder: its input name and the output name it would get.
struct NamedOutput {
  std::string input;
  std::string output;
};

// The input names of one folder's entries (files and folders alike, each
// input name once, in any order) that do not get their output name because
// another entry of the folder would get the same one: among the entries
// whose output names are one name, compared ignoring the case of ASCII
// letters as FAT, exFAT and NTFS compare names, the one whose input name
// sorts first by bytes keeps it and the others are refused. Letters outside
// ASCII compare exactly. The result is sorted by bytes and does not depend
// on the order of `entries`; it is empty when no two output names meet.
//
// The run gives a folder or a copied file FatName(name) as its output name
// and a converted track ConvertedEntry(FatName(name)), so "a:b.flac" and
// "a_b.ogg" meet at "a_b.mp3" ("a:b.flac" keeps it), as do "Song.flac" and
// "Song.ogg".
std::vector<std::string> FatNameCollisions(const std::vector<NamedOutput>& entries);

// The same for an output that compares names by `rule`: among the entries
// whose output names are one under `rule`, the first input name by bytes
// keeps it and the others are refused. Sorted by bytes, independent of the
// order of `entries`.
std::vector<std::string> NameCollisions(const std::vector<NamedOutput>& entries,
                                        const NameRule& rule);

// The hint for a run without the mapping whose output, on a FAT or exFAT
// file system, refused a name.
inline constexpr std::string_view kFatNamesHint =
    "The output folder is on a FAT file system: --fat-names maps names it cannot hold";

}  // namespace korvane
