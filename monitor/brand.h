#pragma once
// The build's brand and what it selects. BRAND is fixed when the program is built (the
// QUARVEX_BRAND cache variable): 0 for the product's own build, 1 for the Zephrolane edition.

#include <cstdint>

namespace monitor {

constexpr uint16_t BRAND = QUARVEX_BRAND_VALUE;

// The main window takes the edition's items when any bit other than bit 1 is set.
constexpr bool IsEditionBrand(uint16_t brand) { return (brand & 0xFFFD) != 0; }

const char* TrayIconPath(uint16_t brand);
// Source text of the tray tooltip, translated in the context "monitor::MainWindow".
const char* TrayToolTip(uint16_t brand);
// Name of the log-on start value under the Run key.
const char* RunValueName(uint16_t brand);
// The log window tests the brand differently: only 1 gives the edition's icon.
const char* LogWindowIconPath(uint16_t brand);

// Registers the program's resources (the icons); resources in a static library are not
// registered by themselves.
void InitResources();

}  // namespace monitor
