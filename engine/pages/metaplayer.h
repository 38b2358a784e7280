// The metafile player: replays recorded pages (MetafilePage::Play, PlayInRect, PlayForPrint in
// metafile.h) onto any graphics surface through one table from record type to handler, and the
// text readers of the print viewer. The table is built once at module start-up
// (InitMetafilePlayback) and only read afterwards, by any thread.
//
// Failure rules: a page whose bytes do not check (metarecord.h) or that holds a record type
// without handler (other than 0 and 8, which are skipped) stops playback with CvxException
// "Play page metadata encountered invalid data." plus the offset and type; the target is left as
// the last record played left it and the page is never changed. A picture that does not decode
// is skipped, or stops playback with "DrawPicture: Invalid image data." when the metafile was
// made with abort-on-error. Playing before InitMetafilePlayback throws CvxException.
#pragma once

namespace vexil {

// Fills the handler table; later calls do nothing. Part of the module initialisation.
void InitMetafilePlayback();
bool IsMetafilePlaybackReady();

}  // namespace vexil
