#include "cli/join_command.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "image/image_output.h"
#include "image/png_metadata.h"
#include "image/png_reader.h"
#include "rendering/command_line.h"
#include "rendering/progress_bar.h"

namespace cardioid {

namespace {

const VerbSyntax kJoin{"usage: cardioid join STRIP.png ... -o FILE|-", {"-o"}, {}};

// A strip of a render, as its header tells, and the file itself read up to
// its rows: held open from the check to the copy, so that the rows copied are
// those of the file checked, whatever the name comes to mean meanwhile.
struct Strip {
  std::string name;
  RowRange rows;
  std::unique_ptr<PngReader> reader;
};

// What every strip of one render shares.
struct Render {
  std::string first;  // the strip it was read from, for messages
  int width = 0;
  // The whole picture's height, out of the rows text, not the strip's own.
  int height = 0;
  PngPixels pixels = PngPixels::PcColors;
  std::vector<PngText> texts;  // all but the rows chunk, in their order
};

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  FatalFileError("join", name, why);
}

// The end is exclusive in the code but inclusive in the message: 0 and 240 give "rows 0 to 239".
std::string RowsOf(int first, int end) {
  return "rows " + std::to_string(first) + " to " + std::to_string(end - 1);
}

// The first chunk in which two lists of text chunks differ.
std::string FirstDifference(const std::vector<PngText>& a, const std::vector<PngText>& b) {
  // The lists must differ. When b is merely the beginning of a, the loop stops at b's end and a[i]
  // is the first chunk b lacks; with equal lists that index would lie past the end.
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i < b.size() ? b[i].keyword : a[i].keyword;
}

// Reads a strip's header and checks it against the render's (taken from it
// when it is the first).
Strip ReadStrip(const std::string& name, std::optional<Render>& render) {
  auto file = std::make_unique<PngReader>(name, PngReader::Reading::Image);
  const PngReader& reader = *file;
  if (!reader.Pixels()) Refuse(name, "it is not an image that render writes");
  Render own{name, reader.Width(), 0, *reader.Pixels(), {}};
  std::optional<std::pair<RowRange, int>> rows;
  bool has_rows = false;
  for (const PngText& text : reader.Texts()) {
    if (text.keyword != kRowsKeyword) {
      own.texts.push_back(text);
      continue;
    }
    has_rows = true;
    rows = ParseRowsText(text.text);
    if (!rows) {
      Refuse(name,
             std::string("its ") + kRowsKeyword + " '" + Printable(text.text) + "' is not A:B/H");
    }
  }
  if (!has_rows) {
    Refuse(name, std::string("it has no ") + kRowsKeyword +
                     ": it is not a strip of a render made with --rows");
  }
  const auto [range, height] = *rows;
  if (range.end - range.first != reader.Height()) {
    Refuse(name, "it holds " + std::to_string(reader.Height()) + " rows, not the " +
                     std::to_string(range.end - range.first) + " its " + kRowsKeyword + " names");
  }
  own.height = height;
  if (own.width > kMaxPosterSide) {
    Refuse(name, "it is " + std::to_string(own.width) + " pixels wide, more than the " +
                     std::to_string(kMaxPosterSide) + " of a render");
  }
  if (!render) {
    render = std::move(own);
  } else if (own.width != render->width || own.height != render->height) {
    Refuse(name, "it is a strip of a picture of " + std::to_string(own.width) + " x " +
                     std::to_string(own.height) + " pixels, '" + Printable(render->first) +
                     "' of one of " + std::to_string(render->width) + " x " +
                     std::to_string(render->height));
  } else if (own.texts != render->texts) {
    Refuse(name, "its tEXt chunk " + Printable(FirstDifference(render->texts, own.texts)) +
                     " differs from that of '" + Printable(render->first) + "'");
  } else if (own.pixels != render->pixels) {
    Refuse(name, "its pixels are not of the kind of those of '" + Printable(render->first) + "'");
  }
  return {name, range, std::move(file)};
}

// The strips in the order of their rows, which must hold every row of the
// picture once.
void PutInOrder(std::vector<Strip>& strips, int height) {
  std::stable_sort(strips.begin(), strips.end(),
                   [](const Strip& a, const Strip& b) { return a.rows.first < b.rows.first; });
  // The first row no strip has covered yet. With strips 0:240 and 200:480, next is 240 at the
  // second one, which is refused for rows 200 to 239.
  int next = 0;
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const Strip& strip = strips[i];
    if (strip.rows.first < next) {
      // The index i - 1 relies on no range starting below 0: next is 0 at the first strip, so this
      // branch is reached only from the second on.
      Refuse(strip.name, "it holds " + RowsOf(strip.rows.first, std::min(next, strip.rows.end)) +
                             ", which '" + Printable(strips[i - 1].name) + "' holds too");
    }
    if (strip.rows.first > next) {
      throw ProgramExit{
          1, "cardioid: cannot join the strips: no strip holds " + RowsOf(next, strip.rows.first)};
    }
    next = strip.rows.end;
  }
  // The loop sees only gaps before a strip; rows missing at the bottom show here.
  if (next < height) {
    throw ProgramExit{1,
                      "cardioid: cannot join the strips: no strip holds " + RowsOf(next, height)};
  }
}

}  // namespace

void JoinCommand(std::span<const std::string> args) {
  const VerbArguments parsed = ParseVerbArguments(args, kJoin);
  if (parsed.operands.empty()) throw UsageError(kJoin, "the strips to join are needed");
  const std::string name = OutputName(parsed, kJoin, "");

  // Every strip is looked at before anything is written.
  std::optional<Render> render;
  std::vector<Strip> strips;
  for (const std::string& strip : parsed.operands) strips.push_back(ReadStrip(strip, render));
  PutInOrder(strips, render->height);

  std::optional<ProgressBar> bar;
  if (isatty(STDERR_FILENO)) bar.emplace(render->height, render->width);
  ImageOutput output(name);
  PngStream png(
      render->width, render->height, render->texts,
      [&output](const uint8_t* data, std::size_t bytes) { output.Write(data, bytes); },
      output.Name(), render->pixels);
  std::vector<uint8_t> row(static_cast<std::size_t>(render->width) * BytesPerPixel(render->pixels));
  for (Strip& strip : strips) {
    for (int y = strip.rows.first; y < strip.rows.end; ++y) {
      strip.reader->ReadRow(row);
      png.WriteRow(row);
      if (bar) bar->Update(static_cast<long long>(y + 1) * render->width);
    }
    strip.reader->Finish();
    // Its row buffers go with it: only the strip being copied holds any.
    strip.reader.reset();
  }
  png.Finish();
  bar.reset();
  output.Commit();
}

}  // namespace cardioid
