// The settings file: the two folder roots remembered from one program start
// to the next, read once while the window is created and written at close.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace korvane {

// What loading needs from the window.
class SettingsHost {
 public:
  virtual ~SettingsHost() = default;
  virtual void SetInputRoot(const std::string& text) = 0;   // the input folder field (Edit1)
  virtual void SetOutputRoot(const std::string& text) = 0;  // the output folder field (Edit2)
  // The error-message box (caption "Error", error icon, OK). True when answered OK;
  // false when closed otherwise (Esc, Alt+F4, close box).
  virtual bool ShowErrorMessage(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;  // the plain message box with OK
  virtual void RequestQuit() = 0;  // the program ends when control is back in the event loop
  virtual void Halt() = 0;         // ends the program at once; a test double may return
};

inline constexpr const char* kSettingsFileName = "setup.ini";

// Reads `folder` + "setup.ini" (the folder ends in the separator; the
// program folder, or where ProgramPlaces puts the settings)
// line by line and sets the two fields from its `InDir` and `OutDir` lines.
//
// The first line must be "[Velmor's Korvane Synchronizer]" exactly (a
// trailing blank makes it wrong, and so does a byte-order mark on Linux;
// Windows reads the file by its mark: UTF-8, UTF-16, or none for the ANSI
// code page; an empty file has the empty first line). When it is wrong, "Error! Ini file
// corrupted!" is shown as an error message; answered OK, a quit is requested and loading returns,
// otherwise the program is halted. In both cases no further line is read and no field is set.
//
// After the header, a line's key is the text before its first "=" and its
// value everything after it; nothing is trimmed. Only the keys `InDir` and
// `OutDir` (exact case) are recognised; each occurrence sets its field again,
// so the last one wins, and every other line is ignored. A value that is not
// empty and lacks the trailing separator (a hand-edited file) gets it, so that
// the field always holds a folder root. Unless exactly two recognised lines
// were read (repeats count), a message names the file as not fully loaded.
//
// Throws IoError when the file cannot be opened (2 when it is missing, 5, 32)
// or read; fields set by the lines before a read error keep their texts. The
// file is closed on every way out.
void LoadState(FileSystem& fs, const std::string& folder, SettingsHost& host);

// Writes `folder` + "setup.ini" afresh as three lines: the header,
// "InDir=" + `input_root` and "OutDir=" + `output_root`, written verbatim,
// except that a root holding a CR or LF is written as the empty text: read
// back, its line would end there and the rest become a line of its own.
// On Windows the file is in the ANSI code page while that holds every
// character of it (as earlier versions and other programs write it), else
// UTF-8 after its byte-order mark, so a folder named in any language is
// kept (TextEncoding).
// The lines go to a TemporarySibling of setup.ini, which takes its place
// (FileSystem::ReplaceFile) only once complete, so setup.ini is always the
// old file or the whole new one. Throws IoError on any failure, and then
// setup.ini stays as it was and no temporary file is left: 3 when the
// folder is missing, 5 when it cannot be written or setup.ini is read-only
// or a folder, 112 when the disk is full, the writer's code when writing or
// closing fails otherwise.
void SaveState(FileSystem& fs, const std::string& folder, const std::string& input_root,
               const std::string& output_root);

}  // namespace korvane
