# Detection error trade-off, one line per matcher, from orvanta-accuracy's --det file:
#     gnuplot -e "det='det.csv'; gallery=10; out='docs/det.png'" bench/det-plot.gp
set datafile separator ","
set terminal png size 800,560
set output out
set logscale xy
set xrange [0.001:1]
set yrange [0.01:1]
set xlabel "false matches (share of strangers' photos named as somebody)"
set ylabel "false rejections (share of genuine photos not named right)"
set key outside right
set grid
matchers = "eigen opencv-lbph lbp-p0-before lbp"
plot for [m in matchers] "< grep '^".gallery.",".m.",' ".det \
     using 4:5 with lines lw 2 title m
