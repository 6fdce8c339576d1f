/*
 * Encodes an image, optionally with its mipmap chain, into bare ETC2 block data, and decodes one
 * level back to 4-byte pixels. Encode2ETC2 pulls parts from EtcPartProvider and has EtcBlockData
 * write each at its block offset, all on the calling thread. Larger mipmap levels are filtered on
 * threads of their own, which post a semaphore per finished part so that encoding can begin before
 * the level is complete. A level is created when the last part of the one before it is handed out,
 * and all levels stay alive until the provider goes, because parts and filters point into them.
 */
#include "qtk/codec/etc_helper.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "qtk/clock.h"
#include "qtk/codec/codec_log.h"
#include "qtk/codec/etc_block.h"
#include "qtk/codec/raster_decode.h"

namespace vitrel {

namespace {

constexpr int32_t kBlockTypeRGB = 1;
constexpr int32_t kBlockTypeRGBA = 2;
// Block rows a part of the base level covers; doubled for every further level.
constexpr uint32_t kBaseLinesPerPart = 64;

// Adding 3 and clearing the two low bits turns 5 into 8 and leaves 8 at 8.
inline uint32_t EtcRoundUp4(uint32_t v) { return (v + 3) & ~3u; }

uint8_t* EtcAllocOrDie(size_t bytes) {
  // malloc(0) may return null, which the check below would take for a failure.
  uint8_t* p = static_cast<uint8_t*>(malloc(bytes != 0 ? bytes : 1));
  if (p == nullptr) CODEC_FATAL("ETC2 buffer of %zu bytes failed", bytes);
  return p;
}

// Repeats the last real column and row of a level into its padding.
void PadLevel(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t padded_width, uint32_t padded_height,
              uint32_t pixel_bytes) {
  // The rows must already lie padded_width pixels apart, and width and height must be at least 1,
  // or the width - 1 and height - 1 below would wrap.
  const size_t stride = static_cast<size_t>(padded_width) * pixel_bytes;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + y * stride;
    for (uint32_t x = width; x < padded_width; ++x) {
      memcpy(row + x * pixel_bytes, row + (width - 1) * pixel_bytes, pixel_bytes);
    }
  }
  // Runs after the columns are filled, so the copied row brings its padding along and the corner
  // is covered too.
  for (uint32_t y = height; y < padded_height; ++y) memcpy(pixels + y * stride, pixels + (height - 1) * stride, stride);
}

}  // namespace

struct EtcBufferDeleter {
  // The buffers come from malloc, so they have to go back through free rather than delete.
  void operator()(uint8_t* p) const { free(p); }
};
using EtcBuffer = std::unique_ptr<uint8_t, EtcBufferDeleter>;

// A counting semaphore: the mipmap filter posts once per finished part.
class EtcSemaphore {
 public:
  void Post() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A post made before anyone waits stays in count_, so a part finished early is not lost.
    cv_.wait(lock, [this] { return count_ > 0; });
    --count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t count_ = 0;
};

// One source level: the base image or a generated mipmap level. Levels are
// held padded to whole blocks.
class EtcLevel {
 public:
  // The base level over the caller's pixels (borrowed when they need no
  // padding, else a padded copy).
  EtcLevel(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pixel_bytes)
      : width_(width), height_(height), pixel_bytes_(pixel_bytes) {
    padded_width_ = EtcRoundUp4(width);
    padded_height_ = EtcRoundUp4(height);
    // Null pixels skip the copy and stay null; TakePart then returns null, which ends the encoding
    // with a failure.
    if (pixels != nullptr && (padded_width_ != width || padded_height_ != height)) {
      owned_.reset(EtcAllocOrDie(static_cast<size_t>(padded_width_) * padded_height_ * pixel_bytes));
      const size_t row = static_cast<size_t>(width) * pixel_bytes;
      for (uint32_t y = 0; y < height; ++y) {
        memcpy(owned_.get() + y * padded_width_ * pixel_bytes, pixels + y * row, row);
      }
      PadLevel(owned_.get(), width, height, padded_width_, padded_height_, pixel_bytes);
      pixels_ = owned_.get();
    } else {
      pixels_ = pixels;
    }
    cursor_ = pixels_;
    rows_left_ = padded_height_ / 4;
    lines_per_part_ = kBaseLinesPerPart;
    // The base is complete from the start, so TakePart does not wait on the semaphore, which
    // nothing posts for this level.
    ready_ = true;
  }

  // A generated level, half the size of `previous` (4-byte pixels), filtered
  // on a thread of its own; a level below 4 x 4 is filtered at once.
  EtcLevel(EtcLevel* previous, uint32_t lines_per_part) : previous_(previous), pixel_bytes_(4) {
    // Each side is halved rounding down but not below 1, so 16 x 2 is followed by 8 x 1, 4 x 1, 2
    // x 1 and 1 x 1.
    width_ = previous->width_ > 1 ? previous->width_ / 2 : 1;
    height_ = previous->height_ > 1 ? previous->height_ / 2 : 1;
    padded_width_ = EtcRoundUp4(width_);
    padded_height_ = EtcRoundUp4(height_);
    lines_per_part_ = lines_per_part;
    rows_left_ = padded_height_ / 4;
    owned_.reset(EtcAllocOrDie(static_cast<size_t>(padded_width_) * padded_height_ * 4));
    pixels_ = owned_.get();
    cursor_ = pixels_;
    if (width_ >= 4 && height_ >= 4) {
      // Set before the thread starts: the filter reads it.
      has_thread_ = true;
      pthread_t thread;
      if (pthread_create(&thread, nullptr, &EtcLevel::FilterMain, this) != 0) {
        CODEC_FATAL("thread constructor failed");
      }
      thread_ = thread;
    } else {
      // This path runs on the caller's thread, while the previous level may still be filtering on
      // its own. With has_thread_ false Filter posts nothing, so ready_ has to tell TakePart not
      // to wait.
      previous_->WaitFiltered();
      Filter();
      ready_ = true;
    }
  }

  EtcLevel(const EtcLevel&) = delete;
  EtcLevel& operator=(const EtcLevel&) = delete;

  ~EtcLevel() {
    // The filter thread works on this object's members and buffer, so it must end before they are
    // destroyed.
    if (has_thread_) pthread_join(thread_, nullptr);
  }

  // Hands out the next part: its first pixel and block rows; null pixels for
  // a level without any.
  const uint8_t* TakePart(uint32_t* rows) {
    // Takes one post per part. Filter groups its rows by the same lines_per_part_, so posts and
    // parts match in number and order; a different grouping would hand out unfinished rows or wait
    // for ever.
    if (!ready_) parts_.Wait();
    std::lock_guard<std::mutex> lock(cursor_mutex_);
    *rows = lines_per_part_ < rows_left_ ? lines_per_part_ : rows_left_;
    const uint8_t* part = cursor_;
    // A block row is four pixel rows, hence the 4. A null cursor is not advanced, though the rows
    // still count as taken.
    if (cursor_ != nullptr) cursor_ += static_cast<size_t>(padded_width_) * pixel_bytes_ * 4 * *rows;
    rows_left_ -= *rows;
    return part;
  }

  // True once every row has been handed out, which says nothing about whether the parts are
  // encoded or the filter thread has ended.
  bool Done() const { return rows_left_ == 0; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t padded_width() const { return padded_width_; }
  uint32_t padded_height() const { return padded_height_; }

 private:
  static void* FilterMain(void* self) {
    EtcLevel* level = static_cast<EtcLevel*>(self);
    // The previous level is read only once its own filter has finished.
    if (level->previous_ != nullptr) level->previous_->WaitFiltered();
    level->Filter();
    return nullptr;
  }

  void WaitFiltered() {
    std::unique_lock<std::mutex> lock(filtered_mutex_);
    // The base level never sets filtered_, so the second condition is what lets its waiters
    // through.
    filtered_cv_.wait(lock, [this] { return filtered_ || !has_thread_; });
  }

  // Averages 2 x 2 source pixels per channel into every pixel, posting the
  // semaphore after every lines-per-part block rows (and after a last
  // shorter group).
  void Filter() {
    const EtcLevel& src = *previous_;
    const size_t src_stride = static_cast<size_t>(src.padded_width_) * 4;
    const size_t stride = static_cast<size_t>(padded_width_) * 4;
    uint32_t rows_in_group = 0;
    for (uint32_t block_row = 0; block_row < padded_height_ / 4; ++block_row) {
      for (uint32_t y = block_row * 4; y < block_row * 4 + 4 && y < height_; ++y) {
        // The clamp serves a source one pixel high: y0 and y1 are then both 0 and the row is
        // averaged with itself. The columns below do the same.
        const uint32_t y0 = 2 * y < src.height_ ? 2 * y : src.height_ - 1;
        const uint32_t y1 = 2 * y + 1 < src.height_ ? 2 * y + 1 : src.height_ - 1;
        const uint8_t* r0 = src.pixels_ + y0 * src_stride;
        const uint8_t* r1 = src.pixels_ + y1 * src_stride;
        uint8_t* out = owned_.get() + y * stride;
        for (uint32_t x = 0; x < width_; ++x) {
          const uint32_t x0 = (2 * x < src.width_ ? 2 * x : src.width_ - 1) * 4;
          const uint32_t x1 = (2 * x + 1 < src.width_ ? 2 * x + 1 : src.width_ - 1) * 4;
          for (int c = 0; c < 4; ++c) {
            // The sum is truncated, not rounded: 10, 11, 11 and 11 add up to 43 and give 10.
            out[x * 4 + c] = static_cast<uint8_t>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c]) >> 2);
          }
        }
        for (uint32_t x = width_; x < padded_width_; ++x) memcpy(out + x * 4, out + (width_ - 1) * 4, 4);
      }
      if (block_row * 4 + 4 > height_) {
        // Comes before the post below, so a part is handed out with its padding in place. At
        // height 6 the second block row fills rows 6 and 7 from row 5.
        for (uint32_t y = height_ > block_row * 4 ? height_ : block_row * 4; y < block_row * 4 + 4; ++y) {
          memcpy(owned_.get() + y * stride, owned_.get() + (height_ - 1) * stride, stride);
        }
      }
      if (++rows_in_group == lines_per_part_) {
        rows_in_group = 0;
        // Posted only after the group's pixels are written; the semaphore's mutex makes them
        // visible to the thread that takes the part.
        if (has_thread_) parts_.Post();
      }
    }
    if (rows_in_group != 0 && has_thread_) parts_.Post();
    std::lock_guard<std::mutex> lock(filtered_mutex_);
    filtered_ = true;
    filtered_cv_.notify_all();
  }

  // Borrowed from the provider; it must outlive this level, whose filter reads its pixels.
  EtcLevel* previous_ = nullptr;
  EtcBuffer owned_;
  // Points into owned_ or, for a base level without padding, at the caller's pixels, which must
  // then stay valid as long as the level.
  const uint8_t* pixels_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  uint32_t lines_per_part_ = 0;
  uint32_t rows_left_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t padded_width_ = 0;
  uint32_t padded_height_ = 0;
  uint32_t pixel_bytes_ = 4;
  // Set when the whole level can be read without waiting; it stays false for a level with a filter
  // thread, even after that has finished.
  bool ready_ = false;
  EtcSemaphore parts_;
  std::mutex cursor_mutex_;
  std::mutex filtered_mutex_;
  std::condition_variable filtered_cv_;
  bool filtered_ = false;
  pthread_t thread_{};
  bool has_thread_ = false;
};

// A part handed out by the provider.
struct EtcPart {
  // Borrowed from a level of the provider, and null when there is nothing to encode.
  const uint8_t* pixels = nullptr;
  uint32_t row_width = 0;  // pixels of a row (a multiple of 4)
  uint32_t block_rows = 0;
  // Counted over the whole chain, not within the level, so it gives the place in the output
  // directly.
  uint32_t first_block = 0;
};

// The chain of levels, handed out part by part.
class EtcPartProvider {
 public:
  EtcPartProvider(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pixel_bytes, bool mipmaps)
      : mipmaps_(mipmaps) {
    levels_.push_back(std::make_unique<EtcLevel>(pixels, width, height, pixel_bytes));
    lines_per_part_ = kBaseLinesPerPart;
  }
  EtcPartProvider(const EtcPartProvider&) = delete;
  EtcPartProvider& operator=(const EtcPartProvider&) = delete;

  // Each level's filter reads the level before it: the last goes first.
  ~EtcPartProvider() {
    while (!levels_.empty()) levels_.pop_back();
  }

  // Parts of the whole chain.
  uint32_t PartCount() const {
    // Repeats the halving of sizes and doubling of lines that NextPart goes through, without
    // creating a level; the two must agree, as Encode2ETC2 loops over this count. A 1024 x 1024
    // base has 256 block rows and gives 4 parts, and its ten further levels give 1 each, 14 in
    // all.
    uint32_t count = 0;
    uint32_t w = levels_.front()->width();
    uint32_t h = levels_.front()->height();
    uint32_t lines = kBaseLinesPerPart;
    for (;;) {
      const uint32_t rows = EtcRoundUp4(h) / 4;
      count += (rows + lines - 1) / lines;
      if (!mipmaps_ || (w == 1 && h == 1)) break;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
      lines *= 2;
    }
    return count;
  }

  // Hands out the parts in output order and creates levels as it goes, so it is meant for one
  // calling thread. Once the chain is used up it returns an empty part.
  EtcPart NextPart() {
    EtcPart part;
    if (done_) return part;
    EtcLevel* level = levels_.back().get();
    part.pixels = level->TakePart(&part.block_rows);
    part.row_width = level->padded_width();
    part.first_block = block_offset_;
    block_offset_ += part.block_rows * (level->padded_width() / 4);
    if (part.pixels == nullptr) {
      // Nothing to encode, and nothing to filter the next level from.
      done_ = true;
    } else if (level->Done()) {
      if (!mipmaps_ || (level->width() == 1 && level->height() == 1)) {
        done_ = true;
      } else {
        lines_per_part_ *= 2;
        // The new level may read this one while the part just taken is still being encoded, which
        // works because both only read. The level pointer stays valid when the vector grows, since
        // only the unique_ptrs move.
        levels_.push_back(std::make_unique<EtcLevel>(level, lines_per_part_));
      }
    }
    return part;
  }

 private:
  std::vector<std::unique_ptr<EtcLevel>> levels_;
  uint32_t lines_per_part_ = 0;
  bool mipmaps_ = false;
  bool done_ = false;
  uint32_t block_offset_ = 0;
};

// The output: bare block data.
class EtcBlockData {
 public:
  EtcBlockData(int32_t type, uint32_t width, uint32_t height, bool mipmaps) : type_(type) {
    const int32_t format = type == kBlockTypeRGBA ? kPixelFormatETC2RGBA8 : kPixelFormatETC2RGB8;
    // Adds up the same chain of sizes that the provider walks, so each first_block it hands out
    // lies inside the buffer.
    uint64_t size = EtcHelper::LevelBytes(format, width, height);
    while (mipmaps && (width > 1 || height > 1)) {
      width = width > 1 ? width / 2 : 1;
      height = height > 1 ? height / 2 : 1;
      size += EtcHelper::LevelBytes(format, width, height);
    }
    size_ = static_cast<uint32_t>(size);
    buffer_.reset(EtcAllocOrDie(size_));
  }

  // Encodes `count` RGB blocks of the rows at `pixels` (`row_width` pixels
  // each) into 8-byte blocks from block `first`.
  void Process(const uint8_t* pixels, uint32_t count, uint32_t first, uint32_t row_width, uint32_t pixel_bytes) {
    Encode(pixels, count, first, row_width, pixel_bytes, false);
  }
  // The same for RGBA: 16-byte blocks, the alpha block first.
  void ProcessRGBA(const uint8_t* pixels, uint32_t count, uint32_t first, uint32_t row_width) {
    Encode(pixels, count, first, row_width, 4, true);
  }

  uint32_t size() const { return size_; }
  int32_t type() const { return type_; }
  // Hands the buffer to the caller.
  uint8_t* Release() { return buffer_.release(); }

 private:
  void Encode(const uint8_t* pixels, uint32_t count, uint32_t first, uint32_t row_width, uint32_t pixel_bytes,
              bool rgba) {
    const uint32_t per_row = row_width / 4;
    const uint32_t stride = row_width * pixel_bytes;
    const uint32_t block_bytes = rgba ? 16 : 8;
    // Block offsets become byte offsets here: block 10 starts at byte 160 for RGBA and at 80 for
    // RGB.
    uint8_t* out = buffer_.get() + static_cast<size_t>(first) * block_bytes;
    etc::BlockPixels block;
    for (uint32_t i = 0; i < count; ++i) {
      // i counts from the start of the part, not of the level. With a row_width of 16 there are 4
      // blocks a row, so block 5 is row 1, column 1.
      const uint32_t row = i / per_row;
      const uint32_t column = i % per_row;
      etc::LoadBlock(pixels + static_cast<size_t>(row) * 4 * stride + column * 4 * pixel_bytes, stride, pixel_bytes,
                     &block);
      if (rgba) {
        etc::StoreBlock(etc::EncodeAlphaBlock(block), out);
        out += 8;
      }
      etc::StoreBlock(etc::EncodeColourBlock(block), out);
      out += 8;
    }
  }

  EtcBuffer buffer_;
  uint32_t size_ = 0;
  int32_t type_ = kBlockTypeRGB;
};

uint64_t EtcHelper::LevelBytes(int32_t format, uint32_t width, uint32_t height) {
  // Any other format yields 0 bytes. Partial blocks count in full: 5 x 5 in RGBA takes 2 * 2 * 16
  // = 64 bytes.
  const uint64_t block_bytes = format == kPixelFormatETC2RGBA8 ? 16 : (format == kPixelFormatETC2RGB8 ? 8 : 0);
  return uint64_t{(width + 3) / 4} * ((height + 3) / 4) * block_bytes;
}

// Takes format as input and output: RGBA8 means 4-byte pixels, and anything else is treated as
// 3-byte RGB. On success it holds the ETC2 format, and the caller owns the returned malloc buffer.
// On failure the result is null, and format and out_length keep their values.
uint8_t* EtcHelper::Encode2ETC2(const uint8_t* pixels, uint32_t length, PixelFormat& format, bool mipmaps,
                                const Vector2i& size, uint32_t& out_length) {
  const bool rgba = format == kPixelFormatRGBA8;
  const uint32_t pixel_bytes = rgba ? 4 : 3;
  if (size.x <= 0 || size.y <= 0 || static_cast<uint32_t>(size.x) > kImageMaxSide ||
      static_cast<uint32_t>(size.y) > kImageMaxSide) {
    return nullptr;
  }
  const uint32_t width = static_cast<uint32_t>(size.x);
  const uint32_t height = static_cast<uint32_t>(size.y);
  // The rows must be tightly packed, without padding, and the length must match exactly: 5 x 3 in
  // RGBA is 60 bytes.
  if (uint64_t{length} != uint64_t{width} * height * pixel_bytes) return nullptr;
  // Generated levels are 4-byte pixels; the only caller with RGB input asks
  // for the base level alone.
  if (!rgba && mipmaps) return nullptr;

  const int64_t start = qtk::WallClockMillis();
  EtcPartProvider provider(pixels, width, height, pixel_bytes, mipmaps);
  EtcBlockData blocks(rgba ? kBlockTypeRGBA : kBlockTypeRGB, width, height, mipmaps);
  const uint32_t count = provider.PartCount();
  bool ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    const EtcPart part = provider.NextPart();
    if (part.pixels == nullptr) {
      // Reached when the caller passed null pixels; the output buffer is then freed with blocks
      // instead of released.
      ok = false;
      break;
    }
    const uint32_t block_count = part.block_rows * (part.row_width / 4);
    if (rgba) {
      blocks.ProcessRGBA(part.pixels, block_count, part.first_block, part.row_width);
    } else {
      blocks.Process(part.pixels, block_count, part.first_block, part.row_width, pixel_bytes);
    }
  }
  const int64_t elapsed = qtk::WallClockMillis() - start;
  CODEC_LOGI("Encode2ETC2 %d, %d, %d, %d, %ld", size.x, size.y, rgba ? 1 : 0, ok ? 1 : 0, static_cast<long>(elapsed));
  if (!ok) return nullptr;
  out_length = blocks.size();
  format = static_cast<PixelFormat>(rgba ? kPixelFormatETC2RGBA8 : kPixelFormatETC2RGB8);
  return blocks.Release();
}

// Writes 4-byte pixels for both formats into a malloc buffer that the caller owns. Blocks are read
// row by row in the order Encode writes them, alpha before colour.
uint8_t* EtcHelper::DecodeETC2(const uint8_t* data, uint32_t length, const Vector2i& size, int32_t format) {
  // Has to come before the length check, since LevelBytes is 0 for other formats and any length
  // would pass.
  if (format != kPixelFormatETC2RGB8 && format != kPixelFormatETC2RGBA8) return nullptr;
  if (data == nullptr || size.x <= 0 || size.y <= 0 || static_cast<uint32_t>(size.x) > kImageMaxSide ||
      static_cast<uint32_t>(size.y) > kImageMaxSide) {
    return nullptr;
  }
  const uint32_t width = static_cast<uint32_t>(size.x);
  const uint32_t height = static_cast<uint32_t>(size.y);
  if (uint64_t{width} * height * 4 > kImageMaxBytes) return nullptr;
  // Longer data is accepted, so a full mipmap chain can be passed; only its first level is read.
  if (length < LevelBytes(format, width, height)) return nullptr;

  const bool rgba = format == kPixelFormatETC2RGBA8;
  uint8_t* out = EtcAllocOrDie(static_cast<size_t>(width) * height * 4);
  const uint8_t* in = data;
  uint8_t rgb[16][3];
  uint8_t alpha[16];
  for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
      if (rgba) {
        etc::DecodeAlphaBlock(etc::ReadBlock(in), alpha);
        in += 8;
      } else {
        // RGB blocks carry no alpha, so their pixels become opaque.
        memset(alpha, 255, sizeof alpha);
      }
      etc::DecodeColourBlock(etc::ReadBlock(in), rgb);
      in += 8;
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx * 4 + (i >> 2);
        const uint32_t y = by * 4 + (i & 3);
        // Drops the padding of edge blocks: at width 5 the second block column covers x = 4 to 7,
        // and only x = 4 is written.
        if (x >= width || y >= height) continue;
        uint8_t* p = out + (static_cast<size_t>(y) * width + x) * 4;
        p[0] = rgb[i][0];
        p[1] = rgb[i][1];
        p[2] = rgb[i][2];
        p[3] = alpha[i];
      }
    }
  }
  return out;
}

}  // namespace vitrel
