// A tag copier for whole runs with stand-in tools, whose files are no tracks
// that TagLib could read or write: each tags step is noted and succeeds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/tags.h"

namespace korvane::testing {

class NotingTagCopier : public TagCopier {
 public:
  // `sources` gets the source of each call, in call order; it must outlive
  // the copier.
  explicit NotingTagCopier(std::vector<std::string>& sources) : sources_(sources) {}
  TagOutcome CopyTags(TagSource, const std::string& source, const HeldFile&,
                      const std::optional<SourceIdentity>&) override {
    sources_.push_back(source);
    return TagOutcome::kCopied;
  }
  // Files of stand-in tools are no FLAC streams and carry no identity.
  std::optional<AudioMd5> AudioSignature(TagSource, const std::string&) override {
    return std::nullopt;
  }
  std::optional<SourceIdentity> StoredIdentity(const std::string&) override { return std::nullopt; }

 private:
  std::vector<std::string>& sources_;
};

}  // namespace korvane::testing
