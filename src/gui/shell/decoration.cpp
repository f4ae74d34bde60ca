#include "shell/decoration.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "build_config.h"
#include "settings.h"
#include "widgets/canvas_items.h"
#include "widgets/flat_button.h"
#include "widgets/guarded.h"
#include "widgets/text_block_item.h"

namespace morvane::shell {

namespace {

// The panel keeps its size at every scale; its text wraps this far inside its edges.
constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 180;
constexpr int kTextInset = 40;

}  // namespace

const QStringList& help_text_lines() {
    static const QStringList lines = {
        QStringLiteral("Facilite a administração dos seus bots:"),
        QString(),
        QStringLiteral("• Criar Bot → Cria uma nova pasta baseada no modelo 'bot_data'."),
        QStringLiteral("• Renomear Bot → Altera o nome do bot selecionado."),
        QStringLiteral("• Excluir Bot → Remove o bot escolhido."),
        QStringLiteral("• Abrir Pasta → Abre a pasta do bot no explorador de arquivos."),
        QStringLiteral("• Gerenciar Caves → Adiciona ou remove arquivos .CFG"),
        QStringLiteral("  na pasta 'cavebot_configs' do bot."),
        QString(),
        QStringLiteral("💡 Dica: Para selecionar mais de um bot, mantenha CTRL pressionado."),
    };
    return lines;
}

QPoint panel_position() {
    return {(LARGURA - kPanelWidth) / 2, ALTURA - scaled(325)};
}

PanelPicture build_help_panel(qreal device_pixel_ratio) {
    const qreal ratio = std::max<qreal>(1.0, device_pixel_ratio);
    const int width = qRound(kPanelWidth * ratio);
    const int height = qRound(kPanelHeight * ratio);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {{}, QStringLiteral("sem memória para a imagem do painel")};
    }
    image.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&image)) {
        return {{}, QStringLiteral("não foi possível desenhar na imagem do painel")};
    }
    // Source mode puts the outline's own alpha on its pixels instead of blending it over the
    // fill, as drawing on a picture (not on the screen) means.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Whole device pixels: a fractional pen would be wider on two sides than on the others.
    const int pen = std::max(1, static_cast<int>(ratio));
    painter.setPen(QPen(QColor(0, 0, 0, 220), pen));
    painter.setBrush(QColor(0, 0, 0, 170));
    const qreal radius = std::max(8, scaled(12)) * ratio;
    if (pen == 1) {
        // A 1-pixel pen around QRect(0, 0, w - 1, h - 1) covers columns 0 to w - 1 inclusive.
        painter.drawRoundedRect(QRect(0, 0, width - 1, height - 1), radius, radius);
    } else {
        // A wider pen straddles its line: set in by half of it, it covers 0 to w - 1 as well.
        const qreal half = pen / 2.0;
        painter.drawRoundedRect(QRectF(half, half, width - pen, height - pen), radius, radius);
    }
    painter.end();
    image.setDevicePixelRatio(ratio);
    return {image, {}};
}

void draw_header_texts(QGraphicsScene& scene) {
    auto* title =
        widgets::add_centred_text(scene, QStringLiteral("MORVANE BOT MANAGER"),
                                  widgets::make_font(QStringLiteral("Arial Black"), scaled(22)),
                                  Qt::white, QPointF(LARGURA / 2.0, scaled(60)));
    widgets::set_item_name(*title, QStringLiteral("title"));
    auto* version =
        widgets::add_centred_text(scene, QStringLiteral("v") + QString::fromLatin1(build::kVersion),
                                  widgets::make_font(QStringLiteral("Arial"), scaled(11)),
                                  Qt::white, QPointF(LARGURA - scaled(50), scaled(30)));
    widgets::set_item_name(*version, QStringLiteral("version"));
}

QPushButton* make_site_button(QWidget& window, std::function<void()> open_site) {
    const int width = scaled(240);
    const QRect geometry(LARGURA / 2 - width / 2, scaled(95), width, scaled(55));
    QPushButton* button = widgets::make_flat_button(
        window, QStringLiteral("Visitar Site"), QColor(0x8B, 0x00, 0x00),
        widgets::make_font(QStringLiteral("Arial"), scaled(15), true), geometry);
    button->setObjectName(QStringLiteral("visitar_site"));
    QObject::connect(button, &QPushButton::clicked, button, [open = std::move(open_site)] {
        widgets::guarded_command("visitar_site", QStringLiteral("Visitar Site"), open);
    });
    return button;
}

void draw_panel_fallback(QGraphicsScene& scene) {
    auto* item = scene.addRect(QRectF(panel_position(), QSizeF(kPanelWidth, kPanelHeight)),
                               QPen(Qt::black), QBrush(Qt::black));
    widgets::set_item_name(*item, QStringLiteral("panel"));
}

widgets::TextBlockItem* draw_help_text(QGraphicsScene& scene) {
    auto* item =
        new widgets::TextBlockItem(help_text_lines().join(QLatin1Char('\n')),
                                   widgets::make_font(QStringLiteral("Arial"), scaled(14), true),
                                   Qt::yellow, kPanelWidth - kTextInset);
    widgets::set_item_name(*item, QStringLiteral("help_text"));
    scene.addItem(item);
    const QPoint panel = panel_position();
    widgets::centre_item_on(*item, QPointF(LARGURA / 2.0, panel.y() + kPanelHeight / 2.0));
    return item;
}

}  // namespace morvane::shell
