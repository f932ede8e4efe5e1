// A FileSystem that passes every call on to another one: the base of the
// decorators that change a few calls (the command line's log and dry run, the
// parallel converter's deferred placement).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvane {

// Passes every call to `inner`; a decorator overrides the few it changes.
class ForwardingFileSystem : public FileSystem {
 public:
  // Only the reference is kept: the wrapped file system is not owned and must outlive this object.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  ListResult ListFolder(const std::string& folder, std::vector<FolderItem>& items) override {
    return inner_.ListFolder(folder, items);
  }
  // The call runs on the inner object, so any methods that one calls on itself are its own, not a
  // decorator's overrides. Overriding ListFolder in a decorator therefore leaves ScanFolder as it
  // is.
  void ScanFolder(const std::string& folder, FolderScan& scan, const FolderScan* parent,
                  std::string_view name) override {
    inner_.ScanFolder(folder, scan, parent, name);
  }
  std::optional<std::uint32_t> Attributes(const std::string& path) override {
    return inner_.Attributes(path);
  }
  std::optional<FileIdentity> FolderIdentity(const std::string& path) override {
    return inner_.FolderIdentity(path);
  }
  std::optional<std::string> CanonicalPath(const std::string& path) override {
    return inner_.CanonicalPath(path);
  }
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  std::optional<FileStat> Stat(const std::string& path) override { return inner_.Stat(path); }
  void TakePermissions(const std::string& source, const std::string& path) override {
    inner_.TakePermissions(source, path);
  }
  bool SetModificationTime(const std::string& path, FileTime time) override {
    return inner_.SetModificationTime(path, time);
  }
  // The held file passes to the caller, and calls made on it go straight to the inner's object. A
  // decorator that must see those calls too has to wrap the result.
  std::unique_ptr<HeldFile> CopyToTemporary(const std::string& from) override {
    return inner_.CopyToTemporary(from);
  }
  FileOutcome CreateFolder(const std::string& path) override { return inner_.CreateFolder(path); }
  DeleteOutcome DeleteFile(const std::string& path) override { return inner_.DeleteFile(path); }
  bool RemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path); }
  bool RenameFolder(const std::string& from, const std::string& to) override {
    return inner_.RenameFolder(from, to);
  }
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override {
    return inner_.SetAttributes(path, attributes);
  }
  FileOutcome CopyFile(const std::string& from, const std::string& to) override {
    return inner_.CopyFile(from, to);
  }
  // DeferredPlacement overrides this and still calls this version by its qualified name for every
  // target but its own output, so the plain forwarding has to stay callable here.
  FileOutcome ReplaceFile(const std::string& from, const std::string& to) override {
    return inner_.ReplaceFile(from, to);
  }
  HeldFileResult CreateHeldFile(const std::string& beside) override {
    return inner_.CreateHeldFile(beside);
  }
  LockAttempt LockFolder(const std::string& folder) override { return inner_.LockFolder(folder); }
  NameRule FolderNameRule(const std::string& folder) override {
    return inner_.FolderNameRule(folder);
  }
  // Text is written later through the returned writer, not through this object, so an override
  // that is to keep a file from being written must act here.
  std::unique_ptr<TextWriter> CreateTextFile(const std::string& path,
                                             TextEncoding encoding) override {
    return inner_.CreateTextFile(path, encoding);
  }
  std::unique_ptr<TextReader> OpenTextFile(const std::string& path) override {
    return inner_.OpenTextFile(path);
  }

 protected:
  // A call through inner() skips the decorator's own overrides, while the same call on this object
  // goes through them.
  FileSystem& inner() { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace korvane
