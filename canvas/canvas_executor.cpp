/*
 * Replays recorded canvas calls: ParserPage walks the memory pages, ParserMemory cuts each page
 * into records, and Dispatch turns a record into a call on the drawing context. A string record
 * goes on to ParserStringCommand, which reads one-letter commands with a Cursor and calls the same
 * context before the next record is decoded. Drawing state lives in the context, so records must
 * be replayed in the order they were written. Positions and sizes go through ScaleCoordinate at
 * the moment of each call, so a newly bound render target can change the scale of what follows.
 * Malformed input is mostly dropped one record or command at a time.
 */
#include "canvas/canvas_executor.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/canvas_color.h"
#include "qtk/number_cast.h"
#include "render/base/log.h"

namespace canvas_2d {
namespace {

constexpr const char* kExecLogTag = "canvas";
// A number field longer than this is cut (no decimal number needs more).
constexpr size_t kNumberChars = 63;

// Reads fixed fields of a payload, never past its length.
class Payload {
 public:
  Payload(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  // Lets a case refuse a short payload as a whole. Get would otherwise turn the missing fields
  // into zeros, which a case holding pointers can't tell from real ones.
  bool Has(uint32_t bytes) const { return bytes <= length_; }
  float F(uint32_t i) const { return Get<float>(i * 4); }
  int32_t I(uint32_t i) const { return Get<int32_t>(i * 4); }
  template <typename T>
  T Get(uint32_t offset) const {
    // A field that doesn't fit entirely reads as zero, so a LineTo record with only 4 bytes draws
    // to (x, 0). The memcpy avoids any demand on the alignment of the payload.
    T v{};
    if (offset + sizeof(T) <= length_) memcpy(&v, data_ + offset, sizeof(T));
    return v;
  }

 private:
  const uint8_t* data_;
  uint32_t length_;
};

// A cursor over a text that ends at its length or its first zero byte.
class Cursor {
 public:
  Cursor(const char* text, size_t length) : p_(text), end_(text + length) {
    // The end moves back to the first zero byte, so nothing after it is parsed even when the
    // length covers more.
    const void* zero = memchr(text, 0, length);
    if (zero != nullptr) end_ = static_cast<const char*>(zero);
  }
  bool AtEnd() const { return p_ >= end_; }
  // At the end this answers ";", so the last command of a text needs no terminator and the readers
  // need no separate end test to stop.
  char Peek() const { return AtEnd() ? ';' : *p_; }
  void Next() {
    if (!AtEnd()) ++p_;
  }
  void SkipSemicolon() {
    if (!AtEnd() && *p_ == ';') ++p_;
  }
  void SkipSeparator() {
    if (!AtEnd() && (*p_ == ',' || *p_ == ';')) ++p_;
  }
  // Past the next ";" (or to the end).
  void SkipCommand() {
    while (!AtEnd() && *p_ != ';') ++p_;
    SkipSemicolon();
  }
  // The field up to the next "," or ";" (the cursor stops on it).
  std::pair<const char*, size_t> Field() {
    // The result points into the text and has no zero terminator; it is valid only while the text
    // is. On a separator the field is empty and the cursor doesn't move, so a caller must step
    // over the separator itself to make progress.
    const char* start = p_;
    while (!AtEnd() && *p_ != ',' && *p_ != ';') ++p_;
    return {start, static_cast<size_t>(p_ - start)};
  }
  const char* Pos() const { return p_; }
  size_t Left() const { return AtEnd() ? 0 : static_cast<size_t>(end_ - p_); }
  // The step is held to what is left, so a length taken from the text can't carry the cursor past
  // its end.
  void Advance(size_t n) { p_ += std::min(n, Left()); }

 private:
  const char* p_;
  const char* end_;
};

// Copies the field first because atof needs a terminated string. An empty field or one that
// doesn't start with a number gives 0; "nan" and "inf" do parse, so callers that need an integer
// must check the range.
float ToNumber(std::pair<const char*, size_t> field) {
  char buffer[kNumberChars + 1];
  const size_t n = std::min(field.second, kNumberChars);
  memcpy(buffer, field.first, n);
  buffer[n] = '\0';
  return static_cast<float>(atof(buffer));
}

// Fields up to the next ";" (at most kStringListFields kept); the cursor
// stops on the ";".
int32_t ReadList(Cursor* c, float* out) {
  // Fields past the limit are still read and counted, so the cursor reaches the ";" whatever their
  // number: twelve fields fill out[0..9] and return 10. An empty field counts as 0, so "5,;"
  // yields two values, 5 and 0.
  int32_t count = 0;
  if (c->Peek() == ';') return 0;
  while (true) {
    const float v = ToNumber(c->Field());
    if (count < kStringListFields) out[count] = v;
    ++count;
    if (c->Peek() != ',') break;
    c->Next();
  }
  return std::min(count, kStringListFields);
}

// Up to `k` fields or a ";"; the number of fields started. The cursor
// stays on the separator after the last one.
int32_t ReadFixed(Cursor* c, int32_t k, float* out) {
  // Stops early so that more data of another kind can follow in the same command, as the stops do
  // after a gradient's geometry. Unlike ReadList, a "," right before the ";" starts no field:
  // "5,;" yields one value.
  int32_t count = 0;
  while (count < k && c->Peek() != ';') {
    if (count > 0) c->Next();  // the "," before this field
    if (c->Peek() == ';') break;
    out[count++] = ToNumber(c->Field());
  }
  return count;
}

// Leaves the cursor on the separator, so a caller that reads on must call SkipSeparator first.
float ReadSingle(Cursor* c) { return ToNumber(c->Field()); }

// A colour token (an "rgb(" form gathers the tokens up to its ")"); false
// when it does not parse or is too long.
bool ReadColour(Cursor* c, CanvasColor* out) {
  std::string text;
  auto field = c->Field();
  text.assign(field.first, field.second);
  c->SkipSeparator();
  // The commas inside the brackets are also field separators, so "rgb(1,2,3)" arrives as "rgb(1",
  // "2" and "3)" and is joined again with the commas put back. The size test in the loop ends the
  // gathering when no ")" comes.
  if (text.find("rgb(") != std::string::npos) {
    while (text.find(')') == std::string::npos && !c->AtEnd() && text.size() <= kStringColorChars) {
      field = c->Field();
      text.push_back(',');
      text.append(field.first, field.second);
      c->SkipSeparator();
    }
  }
  if (text.size() > kStringColorChars) return false;
  return ParseColorString(text.c_str(), out);
}

}  // namespace

// The scale isn't cached: it is asked for again for each coordinate, because binding a target
// changes the answer between two records. Without a target scale, a user scale of 2 and a density
// of 1.5 give 3, and a coordinate of 10 becomes 30.
float Canvas2dExecutor::ActiveScale() const {
  float scale = 0.0f;
  if (inner_->Renderer().GetRenderTargetScale(inner_->CurrentRenderTarget(), &scale)) return scale;
  return user_scale_ * density_;
}

// Pages are replayed in index order, since state set on one page carries over to the next. The
// PageCount test keeps the index in range.
void Canvas2dExecutor::ParserPage(const PageCommand& page) {
  for (size_t i = 0; i <= static_cast<size_t>(page.CurrentPage()) && i < page.PageCount(); ++i) {
    ParserMemory(page.Page(i));
  }
}

void Canvas2dExecutor::ParserMemory(const MemoryPage* page) {
  if (page == nullptr || page->data == nullptr) return;
  // The fill mark is held to the capacity, so a larger value can't lead the walk out of the
  // buffer.
  const int64_t used = std::min<int64_t>(page->used, page->capacity);
  int64_t at = 0;
  while (at + kRecordHeaderBytes <= used) {
    uint32_t code = 0, length = 0;
    // Each record starts with its code and then its payload length, 4 bytes each, in the machine's
    // own byte order.
    memcpy(&code, page->data.get() + at, 4);
    memcpy(&length, page->data.get() + at + 4, 4);
    // A payload that runs past the page ends it.
    if (static_cast<int64_t>(length) > used - at - kRecordHeaderBytes) break;
    Dispatch(code, page->data.get() + at + kRecordHeaderBytes, length);
    at += RecordSpan(length);
  }
}

namespace {

// Records whose payload is only numbers: one that is not finite makes the
// whole record meaningless, and it is skipped.
bool NumbersOnly(uint32_t code) {
  // Records that mix in integers or pointers must stay out of this list, because AllFinite would
  // read their bits as floats. A new record made only of floats belongs here.
  switch (code) {
    case kRecStrokeWidth:
    case kRecMoveTo:
    case kRecLineTo:
    case kRecQuadTo:
    case kRecBezierTo:
    case kRecRect:
    case kRecRoundedRect:
    case kRecEllipse:
    case kRecCircle:
    case kRecArcTo:
    case kRecStrokeColor:
    case kRecFillColor:
    case kRecMiterLimit:
    case kRecGlobalAlpha:
    case kRecTransform:
    case kRecTranslate:
    case kRecRotate:
    case kRecScale:
    case kRecFillRect:
    case kRecStrokeRect:
    case kRecClearRect:
    case kRecScissorRect:
    case kRecImageColor:
      return true;
    default:
      return false;
  }
}

bool AllFinite(const Payload& p, uint32_t length) {
  // Looks only at whole 4-byte slots; one to three bytes left over at the end are ignored.
  for (uint32_t i = 0; i < length / 4; ++i) {
    if (!std::isfinite(p.F(i))) return false;
  }
  return true;
}

}  // namespace

void Canvas2dExecutor::Dispatch(uint32_t code, const uint8_t* data, uint32_t length) {
  CanvasContextInner& c = *inner_;
  const Payload p(data, length);
  if (NumbersOnly(code) && !AllFinite(p, length)) return;
  // An arc has five floats in its first 20 bytes and then an integer. That integer must not be
  // tested as a float: -1 has all bits set, which reads as NaN and would drop a valid arc.
  if (code == kRecArc && !AllFinite(p, std::min<uint32_t>(length, 20))) return;
  // Here the integer id comes first, so the test starts after it. The length test comes before the
  // subtraction, which would wrap for a payload under 4 bytes.
  if ((code == kRecDrawImage || code == kRecDrawRenderTarget) && length >= 4 &&
      !AllFinite(Payload(data + 4, length - 4), length - 4)) {
    return;
  }
  // Used for positions, sizes and radii only. Angles, colours, scale factors and texture
  // coordinates are passed on as they are.
  const auto s = [this](float v) { return ScaleCoordinate(v); };
  switch (code) {
    case kRecLineCap:
      c.Style().SetLineCap(p.I(0));
      break;
    case kRecLineJoin:
      c.Style().SetLineJoin(p.I(0));
      break;
    case kRecStrokeWidth:
      // A zero or negative width, or an empty payload that reads as zero, leaves the current width
      // in place.
      if (p.F(0) > 0.0f) c.Style().SetStrokeWidth(s(p.F(0)));
      break;
    case kRecBeginPath:
      c.BeginPath();
      break;
    case kRecMoveTo:
      c.MoveTo(s(p.F(0)), s(p.F(1)));
      break;
    case kRecLineTo:
      c.LineTo(s(p.F(0)), s(p.F(1)));
      break;
    case kRecClosePath:
      c.ClosePath();
      break;
    case kRecClip:
      c.Clip();
      break;
    case kRecQuadTo:
      c.QuadTo(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecBezierTo:
      c.BezierTo(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)), s(p.F(4)), s(p.F(5)));
      break;
    case kRecRect:
      c.Rect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecRoundedRect:
      c.RoundedRect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)), s(p.F(4)));
      break;
    case kRecEllipse:
      c.Ellipse(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecCircle:
      c.Circle(s(p.F(0)), s(p.F(1)), s(p.F(2)));
      break;
    case kRecArc:
      // Slot 5 is the integer; slots 3 and 4 are unscaled, while the centre and radius are scaled.
      c.Arc(p.I(5), s(p.F(0)), s(p.F(1)), s(p.F(2)), p.F(3), p.F(4));
      break;
    case kRecArcTo:
      c.ArcTo(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)), s(p.F(4)));
      break;
    case kRecStroke:
      c.Stroke();
      break;
    case kRecStrokeColor:
      c.Style().SetStrokeColor(CanvasColor{p.F(0), p.F(1), p.F(2), p.F(3)});
      break;
    case kRecFill:
      c.Fill();
      break;
    case kRecFillColor:
      c.Style().SetFillColor(CanvasColor{p.F(0), p.F(1), p.F(2), p.F(3)});
      break;
    case kRecSave:
      c.Save();
      VITREL_LOGI(kExecLogTag, "Save level=%d", c.GetDepth());
      break;
    case kRecRestore:
      c.Restore();
      VITREL_LOGI(kExecLogTag, "Restore level=%d", c.GetDepth());
      break;
    case kRecReset:
      c.ResetState();
      break;
    case kRecMiterLimit:
      c.Style().SetMiterLimit(p.F(0));
      break;
    case kRecGlobalAlpha:
      c.Style().SetGlobalAlpha(p.F(0));
      break;
    case kRecComposite:
      c.Style().SetCompositeOperation(p.I(0));
      break;
    case kRecTransform:
      // Only the last two values, the translation, are lengths and get scaled; the first four are
      // plain factors.
      c.Style().Transform(p.F(0), p.F(1), p.F(2), p.F(3), s(p.F(4)), s(p.F(5)));
      break;
    case kRecResetTransform:
      c.Style().ResetTransform();
      break;
    case kRecTranslate:
      c.Style().Translate(s(p.F(0)), s(p.F(1)));
      break;
    case kRecRotate:
      c.Style().Rotate(p.F(0));
      break;
    case kRecScale:
      c.Style().Scale(p.F(0), p.F(1));
      break;
    case kRecFillRect:
      c.FillRect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecStrokeRect:
      c.StrokeRect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecClearRect:
      c.ClearRect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecScissorRect:
      c.Style().ScissorRect(s(p.F(0)), s(p.F(1)), s(p.F(2)), s(p.F(3)));
      break;
    case kRecImageColor: {
      const float rgba[4] = {p.F(0), p.F(1), p.F(2), p.F(3)};
      c.Style().SetImageColor(rgba);
      break;
    }
    case kRecDrawImage: {
      int32_t texture = p.I(0);
      float w = 1.0f, h = 1.0f;
      // A resolver replaces the id with a texture and gives the image size, which turns the source
      // rectangle from pixels into texture coordinates: x 64 in an image 256 wide becomes 0.25.
      // Without one, the id is the texture and the size of 1 leaves the rectangle unchanged. An
      // unknown image draws nothing.
      if (images_ != nullptr && !images_->Resolve(p.I(0), &texture, &w, &h)) break;
      c.DrawImage(texture, p.F(1) / w, p.F(2) / h, p.F(3) / w, p.F(4) / h, s(p.F(5)), s(p.F(6)), s(p.F(7)), s(p.F(8)));
      break;
    }
    case kRecString:
      ParserStringCommand(reinterpret_cast<const char*>(data), static_cast<int>(length));
      break;
    case kRecTextAlign:
      c.Style().SetTextAlign(p.I(0));
      break;
    case kRecTextBaseline:
      c.Style().SetTextBaseline(p.I(0));
      break;
    case kRecBindRenderTarget: {
      // Id 0 is not passed on but replaced by the target set through SetOwnTarget. The string
      // command "O" does the same.
      const int32_t id = p.I(0) == 0 ? own_target_ : p.I(0);
      c.Style().BindRenderTarget(id);
      VITREL_LOGI(kExecLogTag, "BindRenderTarget param:%d", id);
      break;
    }
    case kRecDrawRenderTarget:
      c.DrawRenderTarget(p.I(0), p.F(1), p.F(2), p.F(3), p.F(4), s(p.F(5)), s(p.F(6)), s(p.F(7)), s(p.F(8)));
      break;
    case kRecClearTextCache:
      if (text_ != nullptr) text_->ClearTextCache();
      break;
    case kRecRenderCallback: {
      // Two pointers, at bytes 0 and 8. Both must be present before either is used, so a cut
      // record never yields a callback with a missing user pointer.
      if (!p.Has(16)) break;
      const RenderCallbackFn callback = p.Get<RenderCallbackFn>(0);
      void* user = p.Get<void*>(8);
      if (callback != nullptr) c.AddRenderCallback(callback, user);
      break;
    }
    case kRecCaptureRenderData: {
      if (!p.Has(16)) break;
      const RenderDataCallback callback = p.Get<RenderDataCallback>(0);
      void* user = p.Get<void*>(8);
      // Runs at once, in the middle of the replay, whereas the callback of record 46 is handed to
      // the context.
      if (callback != nullptr) callback(c.CaptureRenderData(), user);
      break;
    }
    case kRecDrawTexture: {
      // The exact size, 8 + 4 + 20 * 4 = 92 bytes, is required before anything is read, which also
      // makes the offset of 12 below valid.
      if (length != kDrawTexturePayloadBytes) break;
      vitrel::Texture* texture = p.Get<vitrel::Texture*>(0);
      // Slot 2 is byte 8, right after the 8-byte texture pointer.
      const bool premultiplied = (p.I(2) & kDrawTexturePremultiplied) != 0;
      // A second view that starts at the floats, so that the finite test leaves out the pointer
      // and the flags, and indexes count from the first vertex.
      const Payload f(data + 12, length - 12);
      if (texture == nullptr || !AllFinite(f, length - 12)) break;
      float vertices[kTexturedQuadVertices * kTexturedVertexFloats];
      for (int32_t i = 0; i < kTexturedQuadVertices; ++i) {
        const int32_t k = i * kTexturedVertexFloats;
        vertices[k] = s(f.F(k));
        vertices[k + 1] = s(f.F(k + 1));
        vertices[k + 2] = f.F(k + 2);
        vertices[k + 3] = f.F(k + 3);
      }
      // The colour follows the 4 * 4 vertex floats, so it sits at indexes 16 to 19.
      const int32_t at = kTexturedQuadVertices * kTexturedVertexFloats;
      const float colour[4] = {f.F(at), f.F(at + 1), f.F(at + 2), f.F(at + 3)};
      c.DrawTexturedQuad(texture, premultiplied, vertices, colour);
      break;
    }
    case kRecFillRenderData:
    case kRecStrokeRenderData: {
      // The page holds a reference to the object it names.
      if (!p.Has(8)) break;
      const CanvasRenderData* data = p.Get<const CanvasRenderData*>(0);
      if (data == nullptr) break;
      if (code == kRecFillRenderData) {
        c.FillRenderData(*data);
      } else {
        c.StrokeRenderData(*data);
      }
      break;
    }
    default:
      // Codes without a meaning here are skipped.
      break;
  }
}

void Canvas2dExecutor::ParserStringCommand(const char* text, int length) {
  if (text == nullptr || length <= 0) return;
  CanvasContextInner& ctx = *inner_;
  Cursor c(text, static_cast<size_t>(length));
  // Shared by all commands and not cleared between them, so a case must check the number of fields
  // read before using an entry, or it would see values of an earlier command.
  float v[kStringListFields];
  // A field read as a whole number (ids, enumerations, flags): a command
  // whose number does not fit an int32 (infinite, NaN, too large) is
  // skipped.
  int32_t whole = 0;
  const auto s = [this](float x) { return ScaleCoordinate(x); };
  while (!c.AtEnd()) {
    // The letter is consumed before the switch, so each turn moves on by at least one byte and the
    // loop ends on any text.
    const char letter = c.Peek();
    c.Next();
    switch (letter) {
      case 'A':
        if (ReadList(&c, v) >= 1 && qtk::TruncateTo(v[0], &whole)) ctx.Style().SetTextAlign(whole);
        break;
      case 'B':
        if (ReadList(&c, v) >= 1 && qtk::TruncateTo(v[0], &whole)) ctx.Style().SetCompositeOperation(whole);
        break;
      case 'E':
        if (ReadList(&c, v) >= 1 && qtk::TruncateTo(v[0], &whole)) ctx.Style().SetTextBaseline(whole);
        break;
      case 'C':
      case 'J': {
        const auto word = c.Field();
        const std::string w(word.first, word.second);
        // Compares only the beginning of the word, so "round" followed by more letters still
        // selects round.
        const auto starts = [&w](const char* k) { return w.compare(0, strlen(k), k) == 0; };
        if (letter == 'C') {
          if (starts("butt")) ctx.Style().SetLineCap(vitrel::kLineCapButt);
          if (starts("round")) ctx.Style().SetLineCap(vitrel::kLineCapRound);
          if (starts("square")) ctx.Style().SetLineCap(vitrel::kLineCapSquare);
        } else {
          if (starts("miter")) ctx.Style().SetLineJoin(vitrel::kLineJoinMiter);
          if (starts("bevel")) ctx.Style().SetLineJoin(vitrel::kLineJoinBevel);
          if (starts("round")) ctx.Style().SetLineJoin(vitrel::kLineJoinRound);
        }
        c.SkipCommand();
        continue;
      }
      case 'D':
      case 'I':
      case 'H':
      case 'K':
      case 'Q':
      case 'R': {
        const bool linear = letter == 'D' || letter == 'I';
        // A linear gradient has two points, the other kinds six numbers. After them come the stop
        // count and then pairs of offset and colour, as in "D0,0,10,0,2,0,red,1,blue;".
        const int32_t fixed = linear ? 4 : 6;
        if (ReadFixed(&c, fixed, v) < fixed) break;
        c.SkipSeparator();
        const float count_value = ReadSingle(&c) + 0.5f;
        // The 0.5 added above rounds, so 2 becomes 2.5 and is cut back to 2. The range is tested
        // before the cast because converting a float that doesn't fit an int32 is undefined; NaN
        // fails the comparisons and gives 0.
        int32_t count = count_value > 0.0f && count_value < 1e6f ? static_cast<int32_t>(count_value) : 0;
        if (linear && count < 1) break;
        std::unique_ptr<CanvasGradient> g;
        if (linear) {
          const float params[4] = {s(v[0]), s(v[1]), s(v[2]), s(v[3])};
          g = std::make_unique<CanvasGradient>(kGradientLinear, params, 4);
        } else {
          g = std::make_unique<CanvasGradient>(letter == 'H' || letter == 'K' ? kGradientRadial : kGradientBox, v, 6);
        }
        for (int32_t i = 0; i < count && !c.AtEnd() && c.Peek() != ';'; ++i) {
          c.SkipSeparator();
          const float offset = ReadSingle(&c);
          c.SkipSeparator();
          CanvasColor colour;
          const bool ok = ReadColour(&c, &colour);
          // A colour that doesn't parse is marked by the offset -1 instead of ending the loop, so
          // the stops after it are still read.
          AddStop(*g, ok ? offset : -1.0f, colour);
          // ReadColour stepped past its separator; a "," there belongs to
          // the next stop.
        }
        SortStops(*g);
        // The letter picks both kind and use: D, H and Q set the fill, I, K and R the stroke.
        if (letter == 'D' || letter == 'H' || letter == 'Q') {
          ctx.Style().SetFillGradient(std::move(g));
        } else {
          ctx.Style().SetStrokeGradient(std::move(g));
        }
        break;
      }
      case 'F':
      case 'S': {
        const auto token = c.Field();
        // A colour text may hold commas ("rgb(1,2,3)"): up to the ";".
        const char* start = token.first;
        while (!c.AtEnd() && c.Peek() != ';') c.Next();
        const size_t n = static_cast<size_t>(c.Pos() - start);
        // A longer text is ignored and the current colour stays. The limit also leaves room for
        // the terminator in the buffer.
        if (n <= kStringColorChars) {
          char buffer[kStringColorChars + 1];
          memcpy(buffer, start, n);
          buffer[n] = '\0';
          CanvasColor colour;
          if (ParseColorString(buffer, &colour)) {
            if (letter == 'F') {
              ctx.Style().SetFillColor(colour);
            } else {
              ctx.Style().SetStrokeColor(colour);
            }
          }
        }
        break;
      }
      case 'L':
        ctx.Fill();
        break;
      case 'M':
        ctx.Style().SetMiterLimit(ReadSingle(&c));
        break;
      case 'O':
        if (qtk::TruncateTo(ReadSingle(&c) + 0.5f, &whole))
          ctx.Style().BindRenderTarget(whole == 0 ? own_target_ : whole);
        break;
      case 'P':
        if (ReadFixed(&c, 9, v) == 9 && qtk::TruncateTo(v[0] + 0.5f, &whole)) {
          ctx.DrawRenderTarget(whole, v[1], v[2], v[3], v[4], s(v[5]), s(v[6]), s(v[7]), s(v[8]));
        }
        break;
      case 'T':
      case 'U': {
        const float length_value = ReadSingle(&c);
        c.SkipSeparator();
        std::string t;
        // A length of 1 or more counts the bytes of the text, which may then hold separators
        // unescaped: "T5,a;b,c,10,20;" draws "a;b,c" at 10, 20. Any other length, NaN included,
        // selects the escaped form below.
        if (length_value >= 1.0f) {
          const size_t want = length_value < 1e9f ? static_cast<size_t>(length_value) : c.Left();
          const size_t take = std::min(want, c.Left());
          // Only the kept text is limited; the cursor moves over the full length below, so the
          // position after a long text is still found.
          t.assign(c.Pos(), std::min(take, kStringTextBytes));
          c.Advance(take);
          c.Field();
          c.SkipSeparator();
        } else {
          while (!c.AtEnd() && c.Peek() != ',' && c.Peek() != ';') {
            char ch = c.Peek();
            c.Next();
            // "!" makes a following "!", "," or ";" part of the text: "T0,a!,b,10,20;" draws
            // "a,b". Before any other character it stands for itself.
            if (ch == '!' && !c.AtEnd() && (c.Peek() == '!' || c.Peek() == ',' || c.Peek() == ';')) {
              ch = c.Peek();
              c.Next();
            }
            if (t.size() < kStringTextBytes) t.push_back(ch);
          }
          c.SkipSeparator();
        }
        const int32_t n = ReadList(&c, v);
        if (!t.empty() && text_ != nullptr) {
          // Fields left out become 0, the maximum width included. Without a drawer the command is
          // still parsed, so the ones after it are not disturbed.
          text_->DrawText(t.data(), t.size(), s(n > 0 ? v[0] : 0.0f), s(n > 1 ? v[1] : 0.0f), s(n > 2 ? v[2] : 0.0f),
                          letter == 'U');
        }
        break;
      }
      case 'W':
        ctx.Style().SetStrokeWidth(s(ReadSingle(&c)));
        break;
      case 'a':
        ctx.Style().SetGlobalAlpha(ReadSingle(&c));
        break;
      case 'b':
        ctx.BeginPath();
        break;
      case 'c':
        if (ReadList(&c, v) >= 4) ctx.ClearRect(s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        break;
      case 'd': {
        const bool named = qtk::TruncateTo(ReadSingle(&c), &whole);
        c.SkipSeparator();
        // The list is read before the id's result is tested, so the cursor passes the fields even
        // when the id is unusable.
        if (ReadList(&c, v) >= 8 && named) {
          ctx.DrawImage(whole, v[0], v[1], v[2], v[3], s(v[4]), s(v[5]), s(v[6]), s(v[7]));
        }
        break;
      }
      case 'e':
        ctx.Restore();
        break;
      case 'f':
      case 't':
        if (ReadList(&c, v) >= 6) {
          // "t" replaces the transform while "f" adds to the current one. The reset waits until
          // six values are present, so a short "t" leaves the transform alone.
          if (letter == 't') ctx.Style().ResetTransform();
          ctx.Style().Transform(v[0], v[1], v[2], v[3], s(v[4]), s(v[5]));
        }
        break;
      case 'g':
        if (ReadList(&c, v) >= 2) ctx.MoveTo(s(v[0]), s(v[1]));
        break;
      case 'h':
        if (ReadList(&c, v) >= 5) ctx.ArcTo(s(v[0]), s(v[1]), s(v[2]), s(v[3]), s(v[4]));
        break;
      case 'i':
        if (ReadList(&c, v) >= 2) ctx.LineTo(s(v[0]), s(v[1]));
        break;
      case 'j': {
        const auto font = c.Field();
        // The name ends at the first ",". An empty or overlong one keeps the current font.
        if (font.second >= 1 && font.second <= kStringFontChars) {
          const std::string f(font.first, font.second);
          ctx.Style().SetFont(f);
          VITREL_LOGI(kExecLogTag, "SetFontStyle param:%s", f.c_str());
        }
        break;
      }
      case 'k':
        if (ReadList(&c, v) >= 2) ctx.Style().Scale(v[0], v[1]);
        break;
      case 'l':
        if (ReadList(&c, v) >= 2) ctx.Style().Translate(s(v[0]), s(v[1]));
        break;
      case 'm':
        ctx.Style().ResetTransform();
        break;
      case 'n':
        if (ReadList(&c, v) >= 4) ctx.FillRect(s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        break;
      case 'o':
        ctx.ClosePath();
        break;
      case 'p':
        ctx.Clip();
        break;
      case 'r':
        if (ReadList(&c, v) >= 1) ctx.Style().Rotate(v[0]);
        break;
      case 's':
        if (ReadList(&c, v) >= 4) ctx.StrokeRect(s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        break;
      case 'u':
        if (ReadList(&c, v) >= 4) ctx.QuadTo(s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        break;
      case 'v':
        ctx.Save();
        break;
      case 'w':
        if (ReadList(&c, v) >= 4) ctx.Rect(s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        break;
      case 'x':
        ctx.Stroke();
        break;
      case 'y':
        // The fields have the same order as in the arc record, with the integer last; adding 0.5
        // rounds it.
        if (ReadList(&c, v) >= 6 && qtk::TruncateTo(v[5] + 0.5f, &whole)) {
          ctx.Arc(whole, s(v[0]), s(v[1]), s(v[2]), v[3], v[4]);
        }
        break;
      case 'z':
        if (ReadList(&c, v) >= 6) ctx.BezierTo(s(v[0]), s(v[1]), s(v[2]), s(v[3]), s(v[4]), s(v[5]));
        break;
      default:
        // Not a command: on after the next ";".
        c.SkipCommand();
        continue;
    }
    // If a case stops on a "," with fields left, this does nothing and the "," becomes the next
    // letter, which the default case skips up to the ";". In "M4,9;b;" the 9 is dropped that way
    // and "b" still runs.
    c.SkipSemicolon();
  }
}

}  // namespace canvas_2d
