// lang.h -- language text banks: loading, text lookup by TextId, stage-to-bank map, Japanese glyph cache
#pragma once

#include <cstdint>

#include "formats/text_bank_format.h"

using TextId = uint16_t;

constexpr int LANG_BANK_COUNT = textbankfmt::kBankCount;
constexpr int LANG_JPN_CACHE_ENTRIES = 124;
constexpr uint32_t LANG_JPN_SLOT_BYTES = 96;
// The front end's region for the briefing and mission screens' bank.
constexpr uint32_t LANG_FRONTEND_BUFFER_BYTES = 450048;

// Language flag: 0 English files, 1 Japanese files and the glyph cache. Nothing sets it.
extern int32_t j_text_trigger;

// Loaded banks by number, and the sizes they were loaded with (lookups stay inside them).
extern uint8_t* g_LangBanks[LANG_BANK_COUNT];
extern uint32_t g_LangBankSizes[LANG_BANK_COUNT];

extern uint16_t* g_JpnCacheCacheItems;
extern uint8_t* g_JpnCharCachePixels;

// English and Japanese file names by bank number; rows 0 and 45 are empty.
extern const char* const LnameX_lookuptable[LANG_BANK_COUNT + 1][2];

void langInit();
int32_t langGetLangBankIndexFromStagenum(uint32_t stage);
uint8_t** langLoadToAddr(int32_t bank);
uint8_t** langLoadToBank(int32_t bank, uint8_t* buffer, uint32_t bufferSize);
void langClearBank(int32_t bank);
// Records a loaded bank of `size` bytes (null clears it). The loaders end here.
void langSetBank(int32_t bank, uint8_t* data, uint32_t size);
const char* langGet(TextId id);
void langTick();
uint8_t* langGetJpnCharPixels(uint16_t code);
