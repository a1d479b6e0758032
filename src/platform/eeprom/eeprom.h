// eeprom.h -- the console's save EEPROM calls over a 2,048-byte image mirrored to
// halvo_eeprom.bin in the save folder.
#pragma once
#include <cstdint>

#include "platform/os/os.h"

constexpr int EEPROM_SIZE = 2048;
constexpr int EEPROM_BLOCK_SIZE = 8;
constexpr int32_t EEPROM_TYPE_16K = 2;
constexpr const char* EEPROM_FILE_NAME = "halvo_eeprom.bin";

int32_t osEepromProbe(MesgQueue* mq);
int32_t osEepromRead(MesgQueue* mq, uint8_t block, uint8_t* buffer);
int32_t osEepromWrite(MesgQueue* mq, uint8_t block, uint8_t* buffer);
int32_t osEepromLongRead(MesgQueue* mq, uint8_t block, uint8_t* buffer, int32_t length);
int32_t osEepromLongWrite(MesgQueue* mq, uint8_t block, uint8_t* buffer, int32_t length);

// Forgets the loaded image so the next access reads the file again, and lets the skipped-save line
// print again (tests only).
void eepromReset();
