// model_load.cpp -- model files loaded by name into a buffer or the stage bank, converted into their
// header's tree and registered with the renderer as console display-list memory.
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "renderer/gfx_public.h"

namespace {

// The alignment argument the game's bank loads pass (in-place loads place the file at the bank's
// next free position whatever it says).
constexpr int32_t kBankAlignment = 256;

} // namespace

void load_object_fill_header(ModelFileHeader* header, const char* fileName, uint8_t* buffer, uint32_t bufferLength) {
    if (!header || !fileName) return;
    // A name the file table does not know loads nothing (a buffer load would still hand its
    // buffer back).
    if (fileGetIndex(fileName) == 0) return;
    uint8_t* data;
    if (buffer) data = _fileNameLoadToAddr(fileName, OB_MODE_INPLACE, buffer, bufferLength);
    else data = static_cast<uint8_t*>(_fileNameLoadToBank(fileName, OB_MODE_INPLACE_TRIM, kBankAlignment, MEMP_BANK_STAGE));
    if (!data) return;
    // The file table knows the size of every load that worked; 0 is a failed one (a failed inflate
    // still returns its buffer), which must not be converted as if the whole buffer were the file.
    uint64_t size = get_pc_buffer_remaining_value(fileName);
    if (size == 0) return;
    if (buffer && size > bufferLength) size = bufferLength;
    modelConvertOstraBinary(header, data, size);
    header->fileSize = size;
    header->renderPosCount = 0;
    header->name = fileName;
    modelGetRenderPosCountForObject(header);
    gfx_register_qzo_dl_region(data, size_t(size));
}

void fileLoad(ModelFileHeader* header, const char* fileName) { load_object_fill_header(header, fileName, nullptr, 0); }
