/*
 * Maps the build's brand number to icons, tooltip and start value name, and registers the
 * resources behind the icon paths.
 */
#include "monitor/brand.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitMonitorResources() { Q_INIT_RESOURCE(monitor); }

namespace monitor {

const char* TrayIconPath(uint16_t brand) { return IsEditionBrand(brand) ? ":/zephrolaneicon.ico" : ":/icon.ico"; }

const char* TrayToolTip(uint16_t brand) {
  return IsEditionBrand(brand) ? "Zephrolane Server Monitor" : "Quarvex Server Monitor";
}

const char* RunValueName(uint16_t brand) {
  return IsEditionBrand(brand) ? "zephrolaneservermonitor" : "quarvexservermonitor";
}

// Brand 3 gets the edition's icon in the tray but the plain one here.
const char* LogWindowIconPath(uint16_t brand) { return brand == 1 ? ":/zephrolaneicon.ico" : ":/icon.ico"; }

void InitResources() { InitMonitorResources(); }

}  // namespace monitor
