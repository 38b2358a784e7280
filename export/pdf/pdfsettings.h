// Process-wide settings of PDF export that an installation chooses (the server library reads
// them from its configuration file at start-up). Plain atomics: written at start-up, read by
// every PDF option object that is made afterwards.
#pragma once

namespace vexil {

// The initial FontEmbedding of every new PDF export option object; true until set.
bool GetDefaultPdfFontEmbedding();
void SetDefaultPdfFontEmbedding(bool embed);

}  // namespace vexil
