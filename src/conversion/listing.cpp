#include "conversion/listing.hpp"

#include "asm/emit.hpp"
#include "platform/dialog_answers.hpp"

namespace fx::conversion {
namespace {

// The listing's file as the source writer's sink: a frame's line is copied into the
// buffer whole when it fits, else written piece by piece under the buffer's rules. A null
// file takes nothing.
class TextFileSink final : public assembly::Sink {
 public:
  explicit TextFileSink(platform::TextFile* file) : file_(file) {}
  void Write(std::string_view bytes) override { platform::WriteText(file_, bytes); }
  bool TryWriteWhole(std::string_view bytes) override {
    return file_ != nullptr && file_->TryWriteInBuffer(bytes);
  }

 private:
  platform::TextFile* file_;
};

}  // namespace

void WriteEffectListing(platform::TextFile* file, std::string_view name, std::int32_t number,
                        const model::FrameList& frames, std::int32_t noiseAnswer) {
  assembly::EmitOptions options;
  options.noise = noiseAnswer == platform::kIdYes;
  TextFileSink sink(file);
  assembly::SourceWriter(options, sink)
      .Effect(name, static_cast<std::size_t>(number), frames.records());
}

}  // namespace fx::conversion
