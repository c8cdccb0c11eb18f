/*
 * Turns the position of a sun dial into the light position and colour of one camera. The
 * constructor hooks a listener to the dial, and its callback looks the camera up afresh, works out
 * height and colour, stores both under the scene's write lock, then notifies the camera and
 * recolours the knob. Without a manager or a camera, it changes nothing.
 */
#include "Modules/KALTOGraphics/Editors/BackgroundandLightingEditor.h"

#include "Base/Colors/RGBColor.h"
#include "Base/Settings/BasicResourceListener.h"
#include "Base/Text/Translator.h"
#include "Base/Threads/WLock.h"
#include "KALTO/ModelManager/QTModelManager.h"
#include "Outside/Design/Cameras/CameraManager.h"
#include "Outside/Design/Objects/Camera.h"
#include "Outside/Design/Properties/DesignProperty.h"
#include "Outside/Widgets/Icons/QTIconManager.h"
#include "Outside/Widgets/Inputs/SunDial.h"
#include "Outside/Widgets/Threads/QTTools.h"
#include "ui_BackgroundLightingUI.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KALTO
{
BackgroundandLightingEditor::BackgroundandLightingEditor(UUID camera, QTModelManager* manager, QWidget* parent)
    : QWidget(parent), ui(new Ui_BackgroundLightingUI()), m_camera(camera), m_manager(manager)
{
    ui->setupUi(this);

    String title = _t("Lighting and Background").translation();
    title += " ";
    if (m_manager)
        if (DynamicPointer<Camera> const found = m_manager->getCamera(m_camera))
            title += found->getProperty<TranslatedString>(DesignProperty::NAME).translation();
    setWindowTitle(QString::fromUtf8(title.c_str(), static_cast<qsizetype>(title.size())));
    QTIconManager::SetWindowIcon("sun", this);

    m_dial_listener = std::make_unique<BasicResourceListener>([this]() { updateFromUI(); });
    ui->lighting_position->position.addListener(m_dial_listener.get(), true);
    ui->lighting_position->setBackgroundColor(QTTools::convert(RGBColor(132, 179, 213)),
                                              QTTools::convert(RGBColor(0, 0, 0)));
}

BackgroundandLightingEditor::~BackgroundandLightingEditor()
{
    // The dial goes with the form: the listener leaves it first.
    m_dial_listener.reset();
    delete ui;
}

void BackgroundandLightingEditor::updateFromUI()
{
    if (!m_manager)
        return;
    DynamicPointer<Camera> const camera = m_manager->cameraManager().getCamera(m_camera);
    if (!camera)
        return;

    constexpr float pi = std::numbers::pi_v<float>;
    Vector<2, float> const dial = ui->lighting_position->position.get();
    float const x = dial[0];
    float const y = dial[1];
    float const r = std::sqrt(x * x + y * y);
    // Lifts the flat dial point onto a dome: the centre (r = 0) gives vz = 1, the rim (r = 1)
    // gives vz = 0, and r = 0.5 gives about 0.29.
    float const t = std::cos((1.0f - r) * pi * 0.5f);
    float const vz = 1.0f - t;
    // Never zero: at the centre, where x and y vanish, vz is 1.
    float const length = std::sqrt(x * x + y * y + vz * vz);
    float const nz = vz / length;

    float s = std::min(nz + 0.3f, 1.0f);
    s = std::max(s, 0.0f);
    float k = 1.0f / (s * 11.0f + 1.0f);
    k = std::max(k, 0.0f);
    float const K[3] = {0.020036949f, 0.13585597f, 0.29346952f};
    // Brightness falls to 0 at the horizon; both branches meet at nz = 0.5, where sin(pi / 6) +
    // 0.5 = 1, so the colour doesn't jump.
    float const f = nz > 0.5f ? 1.0f : std::sin(nz * pi / 3.0f) + nz;
    int channel[3];
    for (int i = 0; i < 3; ++i)
    {
        // A lower sun has a larger k, which takes most from blue and least from red. For nz = 0.1,
        // k is about 0.185 and the channels become 205, 187, 163; above nz = 0.5 all three clamp
        // to 255.
        float const a = std::max(1.0f - 4.0f * k * K[i], 0.0f);
        float const c = std::clamp(4.0f * f * a, 0.01f, 1.0f);
        channel[i] = static_cast<int>(c * 255.0f);
    }
    RGBColor const sun(channel[0], channel[1], channel[2]);

    {
        // Renderers read the light under the scene's lock.
        WLock const lock = m_manager->writeLock();
        camera->setLightPosition(Vector<3, double>(double(x * 10000.0f), double(y * 10000.0f), double(vz * 10000.0f)));
        camera->setLightColor(sun);
    }
    // Runs after the lock's scope has closed, so the notification doesn't happen under this write
    // lock.
    camera->notifyChanged();

    RGBColor const darker(sun.r / 255.0 - 0.1, sun.g / 255.0 - 0.1, sun.b / 255.0 - 0.1, sun.a / 255.0 - 0.1);
    ui->lighting_position->setKnobColor(QTTools::convert(sun), QTTools::convert(darker));
}

void BackgroundandLightingEditor::updateFromManager() {}
} // namespace KALTO
