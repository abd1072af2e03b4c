#include "kit_corvane/kit_state.h"

namespace lx::corvane {

std::string KitState::dropFilePath() const {
  return (nodeConfig.nodeDirectory() + "\\CVDOOR." + nodeText).str();
}

// Beside the drop file, so that the replacing rename stays on one drive.
std::string KitState::dropFileTempPath() const {
  return (nodeConfig.nodeDirectory() + "\\CVDOOR$." + nodeText).str();
}

std::string KitState::capturePath() const {
  return (nodeConfig.captureDirectory() + "\\CVCAP" + nodeText + ".CAP").str();
}

}  // namespace lx::corvane
