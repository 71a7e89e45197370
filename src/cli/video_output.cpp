/*
 * Chooses the container by testing the name's ending against three suffixes in turn, with nullopt
 * when none matches.
 */
#include "cli/video_output.h"

#include "rendering/render_setup.h"

namespace cardioid {

std::optional<Container> ContainerOf(const std::string& name) {
  if (EndsWith(name, ".mp4")) return Container::Mp4;
  if (EndsWith(name, ".mkv")) return Container::Matroska;
  if (EndsWith(name, ".webm")) return Container::WebM;
  return std::nullopt;
}

}  // namespace cardioid
